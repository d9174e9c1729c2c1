/*
 * Adds the groups that other users share to the group controller chain, and handles the Share
 * Group commands. The shared set is created and registered at initialization; m_set stays null
 * when that fails, and the shared display methods then do nothing. Display calls for other parts
 * go on to CFFTGroupController. A shared row or the heading is displayed by collecting SharedItem
 * entries into a DisplaySharedGroupsParams message. Opening an entry sends it together with a
 * progress object, which m_progress lists by display id until that object is destroyed.
 */
#include "app/groups/CSharedGroupController.h"

#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/SharedGroupParams.h"
#include "app/groups/CSharedGroupSet.h"
#include "app/groups/CSharedGroupsProgress.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"

CSharedGroupController::~CSharedGroupController() {
  // Progress objects still held elsewhere must not reach back into a controller that is gone.
  for (auto& [id, progress] : m_progress)
    progress->ForgetOwner();
}

void CSharedGroupController::initialize(HVServices::IDatabase* database) {
  // The set is registered once, even if initialize is called again, and before the base class
  // initializes. It is kept in m_set only when the wrangler's record for its part code holds this
  // very object; otherwise it is deleted here.
  if (!m_set) {
    auto* set = new CSharedGroupSet();
    CGroupSetWrangler::_groupset* record =
        Wrangler().RegisterSet(set) ? Wrangler()._get_set(set->GetPartCode()) : nullptr;
    if (record && record->set == set)
      m_set = set;
    else
      delete set;
  }
  CFFTGroupController::initialize(database);
}

bool CSharedGroupController::RightClick(std::int64_t part, std::int64_t subPart, bool test) {
  // The heading has no context menu.
  if (part == kSharedPart && subPart < 0 && subPart != CGroupSetController::kLastGroup)
    return false;
  return CFFTGroupController::RightClick(part, subPart, test);
}

void CSharedGroupController::send_display_group(std::int64_t part, std::int64_t subPart,
                                                const DisplayGroupParams& params) {
  if (part != kSharedPart) return CFFTGroupController::send_display_group(part, subPart, params);
  if (!m_set) return;
  try {
    DisplaySharedGroupsParams shown;
    (void)m_set->GetSubPartProperty(subPart, RowProperty::kIdText,
                                    Controller::Wire::Word(&shown.groupID));
    (void)m_set->GetLabel(subPart, shown.title);
    shown.selectionMode = 0;
    shown.displayMode = DisplaySharedGroupsParams::kSharedGroupsMode;
    shown.repeatSearch = false;
    shown.sharedItems.push_back(m_set->LibraryItemForGroupAtIndex(subPart));
    // The vector carries just the address of the local shown, so a receiver has to copy whatever
    // it wants to keep after Message returns.
    Controller::ParameterVector v{Controller::Wire::Word(&shown)};
    (void)Message(Controller::WindowMsg::kDisplaySharedGroups, &v, false);
  } catch (...) {
    Common::LogCaught();
  }
}

void CSharedGroupController::send_display_groupset(std::int64_t part,
                                                   const DisplayGroupParams& params) {
  if (part != kSharedPart) return CFFTGroupController::send_display_groupset(part, params);
  if (!m_set) return;
  try {
    DisplaySharedGroupsParams shown;
    (void)m_set->GetSetId(shown.groupID);
    (void)m_set->GetLabel(CGroupSetController::kHeading, shown.title);
    shown.displayMode = DisplaySharedGroupsParams::kSharedGroupsMode;
    // Rows run from 0 to GetCount() - 2: a count of 4 adds rows 0, 1 and 2. With a count of 1 the
    // message still goes out, with no items.
    const std::int64_t rows = m_set->GetCount() - 1;
    for (std::int64_t i = 0; i < rows; ++i)
      shown.sharedItems.push_back(m_set->LibraryItemForGroupAtIndex(i));
    Controller::ParameterVector v{Controller::Wire::Word(&shown)};
    (void)Message(Controller::WindowMsg::kDisplaySharedGroups, &v, false);
  } catch (...) {
    Common::LogCaught();
  }
}

Ovalith::CBasePtr<CSharedGroupsProgress> CSharedGroupController::GetProgressService(
    const std::string& displayId) {
  // The map holds plain pointers, so an entry is good just as long as someone holds a reference;
  // the release callback below removes it when the object is destroyed.
  if (auto it = m_progress.find(displayId); it != m_progress.end())
    return Ovalith::CBasePtr<CSharedGroupsProgress>(it->second);
  auto* made = new CSharedGroupsProgress([this, displayId](CSharedGroupsProgress* gone) {
    // The entry goes only if it still points at the object being destroyed, so a newer progress
    // object under the same id stays listed.
    auto it = m_progress.find(displayId);
    if (it != m_progress.end() && it->second == gone) m_progress.erase(it);
  });
  m_progress[displayId] = made;
  return Ovalith::CBasePtr<CSharedGroupsProgress>(made);
}

void CSharedGroupController::OpenSharedGroup(const std::string& displayId, const SharedItem& item) {
  // This reference keeps the progress object alive while Message runs, as the message is given a
  // plain pointer. If nobody else holds a reference, the object and its map entry go when this
  // method returns.
  Ovalith::CBasePtr<CSharedGroupsProgress> progress = GetProgressService(displayId);
  Controller::ParameterVector v = Controller::OpenSharedGroupMsg{&item, progress.get()}.Pack();
  (void)Message(Controller::OpenSharedGroupMsg::kCode, &v, false);
}

// ---- Share Group

namespace {
constexpr std::int64_t kShareGroupTitle = 100;
constexpr std::int64_t kSharedByUserIcon = 1087;
}  // namespace

bool CSharedGroupController::IsMenuHandled(std::int64_t menuId) {
  return menuId == Controller::MenuId::kShareGroup ||
         menuId == Controller::MenuId::kShareGroupStatus ||
         CFFTGroupController::IsMenuHandled(menuId);
}

bool CSharedGroupController::IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                                           std::int64_t& menuCode) {
  if (menuId != Controller::MenuId::kShareGroup && menuId != Controller::MenuId::kShareGroupStatus)
    return CFFTGroupController::IsMenuEnabled(menuId, focus, title, menuCode);
  try {
    // The status item goes by the selected row's small icon and leaves title alone; Share Group
    // below goes by the displayed group.
    if (menuId == Controller::MenuId::kShareGroupStatus) {
      std::int64_t part = 0, subPart = 0;
      CGroupSetController* set =
          RowToPartCodes(selected_row(), part, subPart) ? SetOf(part) : nullptr;
      return set &&
             set->GetSubPartProperty(subPart, RowProperty::kSmallIcon, 0) == kSharedByUserIcon;
    }
    (void)LoadString(kShareGroupTitle, title);
    // A team library's groups are shared with the library.
    if (Message(Controller::BusMsg::kLibraryIsShared, nullptr, false) > 0) return false;
    std::int64_t part = 0, subPart = 0;
    if (!get_displayed_group(part, subPart)) return false;
    CGroupSetController* set = SetOf(part);
    return set && CGroupSetController::IsGroupRow(subPart) &&
           set->GetSubPartProperty(subPart, RowProperty::kGroupType, 0) == GroupType::kCustom;
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

void CSharedGroupController::Menu(std::int64_t menuId, bool focus) {
  if (menuId == Controller::MenuId::kShareGroup || menuId == Controller::MenuId::kShareGroupStatus)
    return _share_displayed_group();
  CFFTGroupController::Menu(menuId, focus);
}

void CSharedGroupController::_share_displayed_group() {
  try {
    std::int64_t part = 0, subPart = 0;
    if (!get_displayed_group(part, subPart)) return;
    CGroupSetController* set = SetOf(part);
    std::string id, guid;
    std::wstring label;
    // The steps run in order, as the GUID can be asked for only once the id is known. An empty
    // GUID counts as a failure, and a failed step leads to the sync message below.
    if (set && set->get_group_id(subPart, id) && send_get_group_guid(id, guid) && !guid.empty() &&
        set->GetLabel(subPart, label)) {
      (void)send_share_group(id, label);
      return;
    }
    std::int32_t answer = 0;
    if (DisplayMessage(std::wstring(L"Please wait for sync to complete and try again.\r\r"
                                    L"This group cannot be shared at this time."),
                       answer, 0))
      (void)send_do_menu_item(Controller::MenuId::kSync);
  } catch (...) {
    Common::LogCaught();
  }
}
