#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "app/library/Window/TermLists/OZAddTermsFromFieldsController.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}
class LibraryDocument;

// Update List for a journal list: the field that supplies each of the four parts (full
// name, abbreviations 1 to 3), or none, and whether the selected references or all those
// shown are read. The parts keep their places: a part left at "<none>" is handed on as
// 0, so a later part is never read as an earlier one.
class OZJournalListUpdateController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "JournalListUpdateDialog";
  static constexpr std::size_t kParts = 4;

  static std::optional<OZAddTermsFromFieldsController::Choice> run(std::int32_t listIndex,
                                                                   Refloom::ITermLists* lists,
                                                                   LibraryDocument* document);

  void initJournalDialog_termslist_doc(std::int32_t listIndex, Refloom::ITermLists* lists,
                                       LibraryDocument* document);
  // Each part's popup on the field linked in its place (none past the linked ones).
  void initPopups(const std::vector<std::int32_t>& linked);
  void loadPopups_selected_indexType(std::size_t part, std::int32_t value, bool isFieldId);
  void onChangePart(pf::Object* sender);
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);

  bool userCancelled() const { return m_userCancelled; }
  pf::Window* journalListUpdateWindow() { return window(); }
  // The four parts' fields in place (0: none), without the trailing nones.
  std::vector<std::int32_t> fieldsIDs() const;
  bool useSelectedRecordList() const;
  const std::array<std::int32_t, kParts>& parts() const { return m_parts; }

  std::array<pf::Weak<pf::PopUpButton>, kParts> popups;
  pf::Weak<pf::Button> m_useSelRecListCheck, m_okButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void finish();

  Ovalith::CBasePtr<Refloom::ITermLists> m_pTermsList;
  Ovalith::CBasePtr<Refloom::ITermList> m_pTermList;
  bool m_userCancelled = true;
  bool m_isReadOnly = true;
  std::array<std::int32_t, kParts> m_parts{};
  pf::Weak<LibraryDocument> m_pLibDoc;
};
