// The activity feed of a synced library: the entries its syncs stored, their lines,
// and showing what an entry names.
#include <set>

#include "HVServices/IString.h"
#include "Refloom/IDatabaseSync.h"
#include "Refloom/IDbSyncActivity.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using Controller::DisplayActivityMsg;
using Controller::ParameterVector;

namespace {

constexpr std::int64_t IDS_ACTIVITY_FEED_GROUP_NAME = 61;
constexpr std::int64_t kActivityGroupSmallIcon = 1109;  // "activity-light"
constexpr std::int64_t kActivityGroupLargeIcon = 1110;
// The id handed to send_group_click to bring up the Trash before the references moved there are
// listed.
constexpr char kActivityTrashGroupId[] = "1";

// These are the types _handle_format_activity words as Group, Group Set, Smart Group and Combo
// Group. The test is by equality, so a value combining several of these bits matches none of them.
bool isActivityGroupType(std::int64_t type) {
  return type == 8 || type == 16 || type == 32 || type == 64;
}

}  // namespace

// Chooses a template by type and action, then fills %1, %2 and so on from values in their order.
// For example, type 1, action 1, user Ann and count 3 give "Ann added 3 new references". A type
// without a template returns false before text is touched, and so does an unlisted action of types
// 1 and 128.
bool CLibraryController::_handle_format_activity(std::int64_t type, std::int64_t action,
                                                 const std::string& user, std::int64_t count,
                                                 const std::vector<std::string>* names,
                                                 std::wstring& text) {
  const std::wstring who = pf::utf8ToWideReplacing(user);
  const std::wstring n = std::to_wstring(count);
  // The plural ending starts at two, so a count of 0 is worded like a count of 1.
  const std::wstring s = count > 1 ? L"s" : L"";
  const std::wstring name =
      names && !names->empty() ? pf::utf8ToWideReplacing(names->front()) : std::wstring();
  // The three words are given at each use because the phrase depends on the count: one group is
  // "created a new", several are just "created".
  auto verb = [&](const wchar_t* one, const wchar_t* two, const wchar_t* four) -> std::wstring {
    return action == 1 ? one : action == 2 ? two : action == 4 ? four : L"";
  };
  std::wstring format;
  std::vector<std::wstring> values;
  switch (type) {
    case 1: {
      const wchar_t* line = action == 1    ? L"%1 added %2 new reference%3"
                            : action == 2  ? L"%1 modified %2 reference%3"
                            : action == 4  ? L"%1 deleted %2 reference%3"
                            : action == 8  ? L"%1 moved %2 reference%3 to the Trash"
                            : action == 32 ? L"%1 restored %2 reference%3 from the Trash"
                                           : nullptr;
      if (!line) return false;
      format = line;
      values = {who, n, s};
      break;
    }
    case 2:
    case 4:
      format = L"%1 %2 %3 %4%5";
      // The last placeholder follows the noun without a space, so type 4, action 4 and count 2 end
      // in "deleted 2 attachments".
      values = {who, verb(L"added", L"modified", L"deleted"), n,
                type == 2 ? L"figure" : L"attachment", s};
      break;
    case 8:
    case 32:
    case 64: {
      const std::wstring kind = type == 8 ? L"Group" : type == 32 ? L"Smart Group" : L"Combo Group";
      // Below two the group is named, from two on it is counted: action 1 gives "created a new
      // Group" with the first name in quotes for a count of 1, and "created 3 Groups" for a count
      // of 3.
      if (count < 2) {
        format = L"%1 %2 %3 \"%4\"";
        values = {who, verb(L"created a new", L"modified the", L"deleted the"), kind, name};
      } else {
        format = L"%1 %2 %3 %4%5";
        values = {who, verb(L"created", L"modified", L"deleted"), n, kind, s};
      }
      break;
    }
    case 16:
      // Action 2 on a group set reads as a rename whatever the count, so this test has to come
      // before the one on the count.
      if (action == 2) {
        format = L"%1 renamed a Group Set to \"%2\"";
        values = {who, name};
      } else if (count < 2) {
        format = L"%1 %2 Group Set \"%3\"";
        values = {who, action == 1 ? L"created a new" : action == 4 ? L"deleted the" : L"", name};
      } else {
        format = L"%1 %2 %3 Group Set%4";
        values = {who, action == 1 ? L"created" : action == 4 ? L"deleted" : L"", n, s};
      }
      break;
    case 128:
      if (action != 16) return false;
      format = L"%1 joined the shared library";
      values = {who};
      break;
    default:
      return false;
  }
  return replace_placeholders(format, values, text);
}

// Each step needs the object the step before it returned, so the chain stops at the first failure
// and no answer is put into params. A thrown failure is logged and answered with false.
bool CLibraryController::_handle_search_activity(ParameterVector& params) {
  try {
    Ovalith::CBasePtr<Refloom::IDatabaseSync> sync;
    Ovalith::CBasePtr<Refloom::IDbSyncActivity> activity;
    Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> found;
    if (get_database_sync(sync) && sync->GetActivity(activity.Out()) == 0 && activity &&
        activity->QueryActivity(255, 63, found.Out()) == 0 && found)
      Controller::SearchActivityMsg::Answer(params, std::move(found));
    return !params.empty();
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// Makes the same query as _handle_search_activity, with the same two arguments, so the command's
// state agrees with what the feed would list. Change both together. A failed step counts as no
// activity.
bool CLibraryController::_has_activity() {
  try {
    Ovalith::CBasePtr<Refloom::IDatabaseSync> sync;
    Ovalith::CBasePtr<Refloom::IDbSyncActivity> activity;
    Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> found;
    return get_database_sync(sync) && sync->GetActivity(activity.Out()) == 0 && activity &&
           activity->QueryActivity(255, 63, found.Out()) == 0 && found && found->Count() > 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// Looks the GUID up in the sync tracking and lets the type of the tracked item decide which kind
// of local id to fetch. Figures and files go through get_record_id like references, so they lead
// to a record id.
bool CLibraryController::_guid_to_id(const std::string& guid, std::string& id) {
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItem> item;
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemID> key;
  if (!guid_exists(guid, item) ||
      item->Get(key.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr) != 0 ||
      !key)
    return false;
  switch (key->GetType()) {
    case Refloom::IDatabaseSync::kItemReference:
    case Refloom::IDatabaseSync::kItemFigure:
    case Refloom::IDatabaseSync::kItemFile:
      return get_record_id(item.get(), id);
    case Refloom::IDatabaseSync::kItemGroup:
    case Refloom::IDatabaseSync::kItemGroupSet:
      return get_group_id(item.get(), id);
    default:
      return false;
  }
}

// Answers 1 when something was shown or, with quiet set, could be. A group that still exists is
// clicked. One that is gone is reported here only if at least two names came along; otherwise the
// 0 lets _display_activity_message choose its own text.
std::int64_t CLibraryController::_display_activity_group(const std::string& guid, std::int64_t type,
                                                         const std::vector<std::string>* names,
                                                         bool quiet) {
  std::string id;
  if (_guid_to_id(guid, id)) return quiet ? 1 : (send_group_click(id) != 0 ? 1 : 0);
  if (!names || names->size() < 2) return 0;
  std::wstring text = L"The following %1 have been deleted:\r\r";
  replace_placeholder(L"%1", type == 16 ? L"Group Sets" : L"Groups", text);
  for (std::size_t i = 0; i < names->size(); ++i) {
    if (i) text += L"\r";
    text += pf::utf8ToWideReplacing((*names)[i]);
  }
  if (quiet) return 1;
  std::int32_t result = 0;
  return DisplayMessage(text, result, 0) ? 1 : 0;
}

std::int64_t CLibraryController::_display_activity_references(const std::vector<std::string>& ids,
                                                              std::int64_t action, bool quiet) {
  RecordListPtr found;
  if (!create_record_list(found)) return 0;
  // Figures and files name their reference, which is listed once; every object found counts.
  std::int64_t n = 0;
  std::set<std::string> listed;
  for (const std::string& guid : ids) {
    std::string id;
    if (!_guid_to_id(guid, id)) continue;
    // With two files of one reference and one GUID that is no longer tracked, n ends at 2 while
    // the list holds a single record.
    ++n;
    if (listed.insert(id).second) (void)found->AddRecordKey(id.c_str());
  }
  // The count is returned even when nothing is displayed, because _handle_display_activity needs
  // it to choose the message.
  if (n <= 0 || quiet) return n;
  RecordListPtr trash;
  // References moved to the Trash are shown inside it, so the Trash group must be selected first.
  // If that or fetching its records fails, the autogroup below is used instead.
  if (action == 8 && send_group_click(kActivityTrashGroupId) != 0 && _return_trash(trash)) {
    (void)send_display_list(trash.get(), found.get(), true);
    return n;
  }
  (void)display_as_autogroup(load_string(IDS_ACTIVITY_FEED_GROUP_NAME), found.get(),
                             kActivityGroupSmallIcon, kActivityGroupLargeIcon, nullptr);
  return n;
}

// Shows what the entry names first and then any message about what is gone. With quiet set it runs
// the same path without display, which tells whether a click would have an effect. Type 128 names
// nothing to show, so it counts as found.
std::int64_t CLibraryController::_handle_display_activity(const DisplayActivityMsg& request) {
  try {
    const std::int64_t type = request.type;
    const std::vector<std::string>* ids = request.ids;
    if (!ids || ids->empty()) return 0;
    std::int64_t found = 0;
    if (isActivityGroupType(type))
      found = _display_activity_group(ids->front(), type, request.names, request.quiet);
    else if (type == 1 || type == 2 || type == 4)
      found = _display_activity_references(*ids, request.action, request.quiet);
    else if (type == 128)
      found = 1;
    const std::int64_t shown =
        _display_activity_message(*ids, type, request.action, found, request.quiet);
    return shown != 0 || found > 0 ? 1 : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// Deletion, action 4, is left out at the start: such an entry already says that its items are
// gone.
std::int64_t CLibraryController::_display_activity_message(const std::vector<std::string>& ids,
                                                           std::int64_t type, std::int64_t action,
                                                           std::int64_t found, bool quiet) {
  if (action != 1 && action != 2 && action != 8 && action != 32) return 0;
  const wchar_t* text = nullptr;
  if (type == 1 && found == 0) text = L"These references have since been deleted";
  if ((type == 2 || type == 4) && found == 0) text = L"These attachments have since been deleted";
  // Both numbers count objects rather than references, so they can be compared: 5 ids with 3 found
  // bring this text, 5 with 5 bring none.
  if ((type == 2 || type == 4) && found > 0 && found < static_cast<std::int64_t>(ids.size()))
    text =
        L"Some of the attachments have since been deleted. You are viewing the most up to date "
        L"set of references and attachments.";
  if ((type == 8 || type == 32 || type == 64) && found == 0)
    text = L"This Group has since been deleted";
  if (type == 16 && found == 0) text = L"This Group Set has since been deleted";
  if (!text) return 0;
  if (quiet) return 1;
  std::int32_t result = 0;
  return DisplayMessage(std::wstring(text), result, 0) ? 1 : 0;
}
