/*
 * Connects the Find Full Text group set to the groups pane: it registers the set once, then passes
 * menu commands and group messages to it. Everything depends on m_set, which stays null when
 * registration fails; the Find Full Text commands then do nothing and report as not enabled, while
 * messages and other commands still reach the base controller.
 */
#include "app/groups/CFFTGroupController.h"

#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CFFTGroupSet.h"
#include "foundation/Common/CaughtFailure.h"

void CFFTGroupController::initialize(HVServices::IDatabase* database) {
  if (!m_set) {
    auto* set = new CFFTGroupSet();
    // The set is looked up again by its part code, and m_set is filled only if the wrangler's
    // record holds this very object.
    CGroupSetWrangler::_groupset* record =
        Wrangler().RegisterSet(set) ? Wrangler()._get_set(set->GetPartCode()) : nullptr;
    if (record && record->set == set) {
      m_set = set;
      // Groups of an earlier run that ended without closing the library.
      CFFTGroupSet::RemoveAllGroups(Groups());
    } else {
      delete set;
    }
  }
  COnlineSearchGroupController::initialize(database);
}

void CFFTGroupController::Menu(std::int64_t menuId, bool focus) {
  switch (menuId) {
    case Controller::MenuId::kPauseFindFullText:
    case Controller::MenuId::kResumeFindFullText:
      if (m_set) m_set->Pause(menuId == Controller::MenuId::kPauseFindFullText);
      return;
    case Controller::MenuId::kCancelFindFullText:
      if (m_set) m_set->Cancel();
      return;
    default:
      COnlineSearchGroupController::Menu(menuId, focus);
  }
}

bool CFFTGroupController::IsMenuHandled(std::int64_t menuId) {
  return (menuId >= Controller::MenuId::kPauseFindFullText &&
          menuId <= Controller::MenuId::kCancelFindFullText) ||
         COnlineSearchGroupController::IsMenuHandled(menuId);
}

bool CFFTGroupController::IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                                        std::int64_t& menuCode) {
  // The range test and the title arithmetic need the three ids to be consecutive in the order
  // Pause, Resume, Cancel: Resume has offset 1 and so gets string 108.
  if (menuId < Controller::MenuId::kPauseFindFullText ||
      menuId > Controller::MenuId::kCancelFindFullText)
    return COnlineSearchGroupController::IsMenuEnabled(menuId, focus, title, menuCode);
  // Titles 107 to 109: Pause, Resume, Cancel.
  (void)LoadString(107 + (menuId - Controller::MenuId::kPauseFindFullText), title);
  return m_set != nullptr;
}

std::int64_t CFFTGroupController::AcceptMessage(std::int64_t code,
                                                Controller::ParameterVector* params) {
  // A message handled here still goes on to the base controller after the switch; only an
  // exception ends it early, with 0.
  if (m_set) {
    try {
      switch (code) {
        case Controller::WindowMsg::kAddToFindFullTextGroup:
          m_set->AddRecordsToGroup(params);
          break;
        case Controller::WindowMsg::kRemoveFromFindFullTextGroup:
          m_set->RemoveRecordsFromGroup(params);
          break;
        case Controller::WindowMsg::kRemoveFindFullTextGroup:
          m_set->RemoveGroup(params);
          break;
        default:
          break;
      }
    } catch (...) {
      Common::LogCaught();
      return 0;
    }
  }
  return COnlineSearchGroupController::AcceptMessage(code, params);
}
