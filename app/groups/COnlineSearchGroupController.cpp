/*
 * Runs the online search's side of the groups pane: clicks on its set, requests that name a
 * connection, and the temporary library for retrieved references. AcceptMessage is the main entry;
 * it unpacks a message and passes it to a method here, while the rest goes to CGroupController.
 * Requests find their row by name through m_set, which stays null if registration failed, so the
 * methods test it. The temporary library is made at the first request for it and deleted when the
 * user's library closes or the controller is destroyed.
 */
#include "app/groups/COnlineSearchGroupController.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/COnlineSearchGroupSet.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace BusMsg = Controller::BusMsg;

namespace {

// Number of the text that _confirm_discard loads for its question.
constexpr std::int64_t kDiscardOnlineString = 11;
constexpr std::int32_t kDiscardOkCancelAlert = 1;

// Bus messages that initialize subscribes to; AcceptMessage has a case for each of them.
constexpr std::int64_t kOnlineListened[] = {BusMsg::kClickHappened, BusMsg::kLibraryClosing,
                                            BusMsg::kClearOnlineGroup, BusMsg::kOnlineGroupCount,
                                            BusMsg::kOnlineSearchFinished};

}  // namespace

COnlineSearchGroupController::COnlineSearchGroupController() = default;

// An exception leaving a destructor would end the program, so it is caught and logged here. m_set
// can still be used, since the base class is destroyed only after this body.
COnlineSearchGroupController::~COnlineSearchGroupController() {
  try {
    (void)_delete_temp_database();
  } catch (...) {
    Common::LogCaught();
  }
}

// Makes the set once, however often it is called. After a failed registration m_set stays null and
// the next call tries again.
void COnlineSearchGroupController::initialize(HVServices::IDatabase* database) {
  if (!m_set) {
    auto* set = new COnlineSearchGroupSet();
    CGroupSetWrangler::_groupset* record =
        Wrangler().RegisterSet(set) ? Wrangler()._get_set(set->GetPartCode()) : nullptr;
    // Only a set that the wrangler really holds is kept. A refused one still belongs to the caller
    // and is deleted here.
    if (record && record->set == set)
      m_set = set;
    else
      delete set;
  }
  for (std::int64_t code : kOnlineListened)
    (void)Listen(code);
  CGroupController::initialize(database);
}

void COnlineSearchGroupController::initialize_set(CGroupSetController* set) {
  // The online groups are groups of the user's library, like every other set's.
  CGroupController::initialize_set(set);
}

// ---- clicks

bool COnlineSearchGroupController::Click(std::int64_t part, std::int64_t subPart, bool test) {
  // Only a real click on the "more..." row is handled here. Tests, the heading, connection rows
  // and clicks that arrive while one is being handled go to the base class.
  if (part != kOnlinePart || !CGroupSetController::IsGroupRow(subPart) || test || m_inClick ||
      !m_set || !m_set->IsVirtualGroup(subPart))
    return CGroupController::Click(part, subPart, test);
  m_inClick = true;
  try {
    _choose_connection();
    // If the choice has moved the selection elsewhere, it is left alone.
    if (is_selected_group(part, subPart)) {
      // The row is no group to show: the selection goes back to what the list shows.
      std::int64_t shownPart = 0, shownSub = 0;
      // With another group in the list, the selection returns to that group. If nothing is
      // displayed, or the list claims to show this very row, all references are shown instead.
      if (get_displayed_group(shownPart, shownSub) && !(shownPart == part && shownSub == subPart))
        (void)SynchronizeSelection();
      else
        (void)send_do_menu_item(Controller::MenuId::kShowAllReferences);
    }
  } catch (...) {
    // Caught here so that m_inClick is always reset; if it stayed true, later clicks on the row
    // would fall through to the base class.
    Common::LogCaught();
  }
  m_inClick = false;
  return true;
}

// Handles the heading's button. The answer is false for a test and for a real press alike, so
// callers cannot tell from it whether the choice was opened.
bool COnlineSearchGroupController::ClickEx(std::int64_t part, std::int64_t subPart,
                                           std::int64_t kind, bool test) {
  if (part != kOnlinePart || kind != CGroupSetController::kHotSpot)
    return CGroupController::ClickEx(part, subPart, kind, test);
  if (!test) _choose_connection();
  return false;
}

// An answer of 0 means that nobody took the request, and the user is then told so.
void COnlineSearchGroupController::_choose_connection() {
  if (Message(WindowMsg::kChooseOnlineConnection, nullptr, false) != 0) return;
  std::int32_t result = 0;
  (void)DisplayError(std::wstring(Controller::DialogId::kNotBuiltMessage), result, 0);
}

// Refuses the heading and the "more..." row; connection rows get the base class's handling.
bool COnlineSearchGroupController::RightClick(std::int64_t part, std::int64_t subPart, bool test) {
  if (part == kOnlinePart &&
      (!CGroupSetController::IsGroupRow(subPart) || (m_set && m_set->IsVirtualGroup(subPart))))
    return false;
  return CGroupController::RightClick(part, subPart, test);
}

// Follows up a click that has already taken place. The row's label serves as the connection's
// name, and send_finish_search reports the end of the search only if that row is displayed.
void COnlineSearchGroupController::_handle_click_has_happened(std::int64_t part,
                                                              std::int64_t subPart) {
  if (part != kOnlinePart || !CGroupSetController::IsGroupRow(subPart) || !m_set) return;
  std::wstring label;
  if (m_set->GetLabel(subPart, label)) (void)send_finish_search(&label);
}

// ---- messages

std::int64_t COnlineSearchGroupController::AcceptMessage(std::int64_t code,
                                                         ParameterVector* params) {
  // Cases that break also let the base class see the message; cases that return keep it from
  // there. An exception is answered with 0.
  try {
    switch (code) {
      // The two questions answer in opposite senses: here 1 means the references may be dropped,
      // while for kShouldCloseLibrary 1 means the library must stay open.
      case WindowMsg::kConfirmDiscardOnline:
        return _confirm_discard() ? 1 : 0;
      case BusMsg::kShouldCloseLibrary:
        // Refused (non-zero) when the user keeps the references retrieved online.
        if (!_confirm_discard()) return 1;
        break;
      case Controller::GetTempDatabaseMsg::kCode: {
        auto request = Controller::GetTempDatabaseMsg::Unpack(params);
        if (!request) return 0;
        return get_alternate_database(*request->out) && *request->out ? 1 : 0;
      }
      case BusMsg::kClickHappened:
        if (params && params->size() >= 2) _handle_click_has_happened((*params)[0], (*params)[1]);
        break;
      // The temporary library goes before the base class gets the message, so the retrieved lists
      // are already forgotten by then.
      case BusMsg::kLibraryClosing:
        (void)_delete_temp_database();
        break;
      case BusMsg::kClearOnlineGroup: {
        auto request = Controller::ClearOnlineGroupMsg::Unpack(params);
        return request && clear_group(request->name) ? 1 : 0;
      }
      case BusMsg::kOnlineGroupCount: {
        auto request = Controller::OnlineGroupCountMsg::Unpack(params);
        const std::int64_t count = request ? get_record_count(request->name) : 0;
        // Only an unpacked request can give a count other than 0, so params is dereferenced only
        // after Unpack has accepted it. A count of 0 is returned without being written into the
        // message.
        if (count != 0) Controller::OnlineGroupCountMsg::Answer(*params, count);
        return count;
      }
      case BusMsg::kOnlineSearchFinished: {
        auto request = Controller::OnlineSearchFinishedMsg::Unpack(params);
        return send_finish_search(request ? request->name : nullptr);
      }
      case BusMsg::kPostGroup:
        // Groups of other types leave the switch and are posted by the base class.
        if (auto request = Controller::PostGroupMsg::Unpack(params);
            request && request->type == GroupType::kOnline)
          return post_online_group(params);
        break;
      default:
        break;
    }
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
  return CGroupController::AcceptMessage(code, params);
}

// Returns the row that received the references, or -2 when the request is incomplete or no row has
// that name.
std::int64_t COnlineSearchGroupController::post_online_group(ParameterVector* params) {
  auto request = Controller::PostGroupMsg::Unpack(params);
  if (!request || !request->name) return -2;
  Ovalith::CBasePtr<HVServices::IRecordList> held(request->records);
  Ovalith::CBasePtr<HVServices::IGroup> group;
  // The references are the temporary library's: they go to the group's row, never into a
  // group of the user's library.
  return create_group(GroupType::kOnline, *request->name, held.get(), group);
}

// Makes no group for the online type: it looks up the existing row and leaves the group argument
// untouched. A failed lookup (-3) is reported as -2, so callers have one value to test.
std::int64_t COnlineSearchGroupController::create_group(
    std::int32_t type, const std::wstring& name, HVServices::IRecordList* records,
    Ovalith::CBasePtr<HVServices::IGroup>& group) {
  if (type != GroupType::kOnline || !m_set)
    return CGroupController::create_group(type, name, records, group);
  const std::int64_t subPart = m_set->GetSubPartFromName(name);
  if (subPart == CGroupSetController::kNotInSet || subPart == CGroupSetController::kFailed)
    return CGroupSetController::kNotInSet;
  if (records) {
    // Noted before the records are added, so it tells what the list showed when they arrived.
    const bool displayed = is_displayed_group(kOnlinePart, subPart);
    (void)add_to_group(kOnlinePart, subPart, records, true);
    if (displayed) send_append_group(kOnlinePart, subPart, true);
    redraw_one_group(kAutoSet, 0);
  } else {
    // Without records the call just brings the connection's row into view.
    show_one_group(kOnlinePart, subPart, true, true);
  }
  return subPart;
}

// Empties the row, then refreshes what may still show the old references: the list, the row itself
// and the inactive tabs. The result is that of the clearing alone.
bool COnlineSearchGroupController::clear_group(const std::wstring* name) {
  if (!name || !m_set) return false;
  const std::int64_t subPart = m_set->GetSubPartFromName(*name);
  // Shuts out both -2 (no such row) and -3 (lookup failed).
  if (!CGroupSetController::IsGroupRow(subPart)) return false;
  const bool cleared = m_set->ClearRecords(subPart);
  if (is_displayed_group(kOnlinePart, subPart))
    (void)display_group(kOnlinePart, subPart, DisplayGroupParams());
  redraw_one_group(kOnlinePart, subPart);
  std::string id;
  (void)m_set->GetSubPartProperty(subPart, RowProperty::kIdText, Controller::Wire::Word(&id));
  // The test captures its own copy of the id, so it does not depend on this local variable.
  if (!id.empty())
    send_groups_refresh_inactive_tabs([id](const std::string& shown) { return shown == id; });
  return cleared;
}

// An unknown name and a connection without results both give 0.
std::int64_t COnlineSearchGroupController::get_record_count(const std::wstring* name) {
  if (!name || !m_set) return 0;
  const std::int64_t subPart = m_set->GetSubPartFromName(*name);
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  if (!CGroupSetController::IsGroupRow(subPart) || !m_set->GetRecords(subPart, records.Out()) ||
      !records)
    return 0;
  return records->GetCount();
}

// The list is read back from the set, so the message carries everything the row holds and not just
// the latest batch. The message gets a bare pointer; records has to stay alive until it is sent.
void COnlineSearchGroupController::send_append_group(std::int64_t part, std::int64_t subPart,
                                                     bool flag) {
  CGroupSetController* set = SetOf(part);
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  if (!set || !set->GetRecords(subPart, records.Out()) || !records) return;
  ParameterVector v = Controller::AppendOnlineRecordsMsg{part, records.get(), flag}.Pack();
  (void)Message(Controller::AppendOnlineRecordsMsg::kCode, &v, false);
}

// The answer is 1 in every case, even without a name; the window is told only when the row is on
// display.
std::int64_t COnlineSearchGroupController::send_finish_search(const std::wstring* name) {
  if (!name || !m_set) return 1;
  const std::int64_t subPart = m_set->GetSubPartFromName(*name);
  if (CGroupSetController::IsGroupRow(subPart) && is_displayed_group(kOnlinePart, subPart))
    (void)Message(WindowMsg::kOnlineSearchEnded, nullptr, false);
  return 1;
}

// ---- the temporary library

bool COnlineSearchGroupController::get_alternate_database(
    Ovalith::CBasePtr<HVServices::IDatabase>& database) {
  // True means only that nothing was thrown. If the library could not be made, the pointer is
  // null, which is why AcceptMessage tests it too.
  try {
    if (!m_temporary) (void)_create_temp_database();
    database = m_temporary;
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// Fails when a temporary library already exists, so an open one is not replaced.
bool COnlineSearchGroupController::_create_temp_database() {
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service || m_temporary) return false;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return false;
  // A folder only this user can enter, with a name no one can foresee.
  std::string pattern = (base / "ozXXXXXX").string();
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer with a
  // closing zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return false;
  const std::filesystem::path folder(name.data());
  const std::filesystem::path library = folder / "Online Search.ozk";
  Ovalith::CBasePtr<HVServices::IDatabase> made;
  // The folder exists by now and has to be removed again on failure.
  if (service->CreateDatabase(library.string().c_str(), 1, made.Out()) != 0 || !made) {
    std::filesystem::remove_all(folder, error);
    return false;
  }
  // Library and folder are stored together, and only after success, so a failed attempt leaves
  // both members empty.
  m_temporary = made;
  m_temporaryFolder = folder;
  return true;
}

// The set's lists refer to records of this library, so they are dropped first. The library is
// closed before its folder is removed. Returns false if there was none or if closing failed; the
// members are cleared in both cases.
bool COnlineSearchGroupController::_delete_temp_database() {
  if (m_set) m_set->ForgetRetrievedRecords();
  if (!m_temporary) return false;
  const bool closed = m_temporary->Close() == 0;
  m_temporary = nullptr;
  std::error_code error;
  if (!m_temporaryFolder.empty()) std::filesystem::remove_all(m_temporaryFolder, error);
  m_temporaryFolder.clear();
  return closed;
}

// Asks only when the temporary library holds records; otherwise the answer is yes at once.
bool COnlineSearchGroupController::_confirm_discard() {
  if (!m_temporary || m_temporary->GetRecordCount() <= 0) return true;
  std::wstring text;
  std::int32_t answer = 0;
  // A question that could not be asked keeps the references.
  if (!LoadString(kDiscardOnlineString, text) || text.empty() ||
      !DisplayWarning(text, answer, kDiscardOkCancelAlert))
    return false;
  // Any answer other than 1 or 6 keeps the references.
  return answer == 1 || answer == 6;
}
