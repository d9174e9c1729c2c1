#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/SharedGroupParams.h"
#include "app/groups/CFFTGroupController.h"
#include "formats/transfer/SharedItem.h"

class CSharedGroupSet;
class CSharedGroupsProgress;

// The library window's group controller: the whole chain, with the set of groups other users
// share. A shared group's row shows a panel of links, and a link opens the group on the
// account's site through the library controller.
class CSharedGroupController : public CFFTGroupController, public ISharedGroupOpener {
 public:
  static constexpr std::int64_t kSharedPart = Controller::GroupSetPart::kSharedGroups;

  ~CSharedGroupController() override;

  bool RightClick(std::int64_t part, std::int64_t subPart, bool test) override;
  // Share Group and its sharing status: the displayed custom group goes to the sharing window.
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;

  // Opens a shared group of a display; nothing while that display's open still runs.
  void OpenSharedGroup(const std::string& displayId, const SharedItem& item) override;
  // The progress of a display's open, made when there is none; one reference for the caller.
  Ovalith::CBasePtr<CSharedGroupsProgress> GetProgressService(const std::string& displayId);

  CSharedGroupSet* SharedGroupSet() const { return m_set; }

 protected:
  void initialize(HVServices::IDatabase* database) override;
  void send_display_group(std::int64_t part, std::int64_t subPart,
                          const DisplayGroupParams& params) override;
  void send_display_groupset(std::int64_t part, const DisplayGroupParams& params) override;

 private:
  void _share_displayed_group();

  std::map<std::string, CSharedGroupsProgress*> m_progress;  // not counted
  CSharedGroupSet* m_set = nullptr;                          // the wrangler owns it
};
