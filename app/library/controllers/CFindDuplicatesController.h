#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/library/controllers/CLibraryCoreController.h"

namespace Controller {

// The Find Duplicates command: finds the duplicate references among those shown by the
// duplicate settings' fields, shows them as an automatic group and walks the user
// through each set two references at a time; the references the user discards go to
// the trash.
class CFindDuplicatesController : public CLibraryCoreController {
 public:
  static constexpr std::int64_t kDuplicatesGroupName = 43;
  static constexpr std::int64_t kNoDuplicatesMessage = 71;
  static constexpr std::int64_t kSetCountTitle = 75;
  static constexpr std::int64_t kDuplicatesIcon = 1075;
  static constexpr std::int64_t kDuplicatesIconLarge = 1076;
  // Answers of the duplicates dialog.
  static constexpr std::int64_t kCancel = 0;
  static constexpr std::int64_t kSkip = 1;
  static constexpr std::int64_t kKeepFirst = 2;
  static constexpr std::int64_t kKeepSecond = 3;
  // A progress window is shown from this many references on.
  static constexpr std::int64_t kProgressFrom = 1001;

  void Initialize(const DatabasePtr&) override {}
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override { return menuId == MenuId::kFindDuplicates; }

  // Shows the two references of the pair in the duplicates dialog
  // (ResolveDuplicatesMsg) and answers the user's choice.
  std::int64_t send_resolve_duplicates(HVServices::IRecordList* pair, const std::wstring& title,
                                       const std::vector<HVServices::FieldID>& differing);

 private:
  void Run();
  HVServices::HVResult Find(const std::wstring& locale, HVServices::IRecordList* list,
                            Ovalith::CBasePtr<HVServices::IRecordList>& later);
  bool Resolve(HVServices::IRecordList* duplicates, HVServices::IRecordList* later,
               HVServices::IRecordList* remaining);
};

}  // namespace Controller
