// What one sync run does with single items: the server's items applied to the library,
// the library's tracked items reconciled with the server's lists, local changes sent,
// and the completions that record the server's GUIDs and USNs.
#include <algorithm>
#include <charconv>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/CSyncTask.h"
#include "app/sync/SyncCreatesInFlight.h"
#include "app/sync/SyncUsnContainer.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace BusMsg = Controller::BusMsg;
using Controller::Wire::Word;
using Sync = Refloom::IDatabaseSync;

namespace {

// Stands in when the server sends no positive group kind, and is the kind of group _get_group_ids
// searches for a reference's memberships.
constexpr std::int32_t kCustomGroup = 3;

// Reads a decimal USN or count. Text that does not start with a digit, or a number too large for
// 64 bits, gives 0; trailing text is ignored, so "12a" reads as 12.
std::uint64_t itemsUnsigned(const std::string& text) {
  std::uint64_t value = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The lookup key handed to GetItemsByID. References and groups are found by the number in m_id
// with an empty m_id2; group sets are found by the text in m_id2 with a number of 0.
class SyncItemIDImp : public Ovalith::CBaseObject<Sync::ISyncItemID> {
 public:
  SyncItemIDImp(std::uint32_t kind, std::uint64_t id, std::wstring id2)
      : m_kind(kind), m_id(id), m_id2(std::move(id2)) {}
  std::uint32_t GetType() noexcept override { return m_kind; }
  std::uint64_t GetID() noexcept override { return m_id; }
  // The pointer belongs to this object, so a caller that needs the text for longer copies it while
  // it still holds the key.
  const wchar_t* GetID2() noexcept override { return m_id2.c_str(); }

 private:
  std::uint32_t m_kind;
  std::uint64_t m_id;
  std::wstring m_id2;
};

// Turns a null string object into empty text, so callers such as _get_guid need only test for
// emptiness.
std::string textOf(HVServices::IString* s) {
  return s ? s->c_str() : "";
}

}  // namespace

// ---- tracked items -----------------------------------------------------------------------

bool CSyncController::_get_sync_items(SyncItemsStatus state, std::uint32_t kinds,
                                      CursorPtr& cursor) {
  SyncPtr sync;
  if (!get_database_sync(sync)) return false;
  // Starts as a failure code, so a state that matches no case is reported as false instead of
  // handing back an unset cursor.
  HVServices::HVResult rc = 1;
  switch (state) {
    case kItemsNew:
      rc = sync->GetNewItems(kinds, cursor.Out());
      break;
    case kItemsUnconfirmed:
      rc = sync->GetUnconfirmedItems(kinds, cursor.Out());
      break;
    case kItemsChanged:
      rc = sync->GetChangedItems(kinds, cursor.Out());
      break;
    case kItemsExpunged:
      rc = sync->GetExpungedItems(kinds, cursor.Out());
      break;
    case kItemsConflict:
      rc = sync->GetConflictItems(kinds, cursor.Out());
      break;
    case kItemsResourcePending:
      rc = sync->GetResourcePendingItems(kinds, cursor.Out());
      break;
  }
  // An empty list counts as failure. Callers can thus read false as "nothing to do here" and, on
  // true, may move to position 0 without checking the count.
  return rc == 0 && cursor && cursor->GetCount() > 0;
}

// Finds the tracked items of one local item. The answer is a cursor because the interface returns
// a list; callers either take the first entry or write to each of them. False also means that
// nothing is tracked under this id.
bool CSyncController::_get_sync_items(std::uint32_t kind, std::uint64_t id, const std::wstring& id2,
                                      CursorPtr& cursor) {
  SyncPtr sync;
  if (!get_database_sync(sync)) return false;
  Ovalith::CBasePtr<Sync::ISyncItemID> key(new SyncItemIDImp(kind, id, id2));
  return sync->GetItemsByID(key.get(), cursor.Out()) == 0 && cursor && cursor->GetCount() > 0;
}

bool CSyncController::get_item_id(const ItemPtr& item, std::uint64_t& id, std::wstring& id2) {
  Ovalith::CBasePtr<Sync::ISyncItemID> key;
  // Get has nine output slots, and a null is passed for each value that is not wanted. The
  // position decides the meaning: key, GUID, USN, status bits and pending actions are the first
  // five.
  if (!item ||
      item->Get(key.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr) != 0 ||
      !key)
    return false;
  id = key->GetID();
  // Copied into the caller's string, because the key object that owns the text is released on
  // return.
  id2 = key->GetID2();
  return true;
}

// A null item reads as USN 0, the same as an item for which no USN is known, so a caller cannot
// tell the two apart.
std::uint64_t CSyncController::_get_usn(const ItemPtr& item) {
  std::uint64_t usn = 0;
  if (item)
    (void)item->Get(nullptr, nullptr, &usn, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return usn;
}

// An item whose status cannot be read counts as not in conflict, so the sending loops go on and
// try it.
bool CSyncController::_is_conflict(const ItemPtr& item) {
  std::uint32_t status = 0;
  return item &&
         item->Get(nullptr, nullptr, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                   nullptr) == 0 &&
         (status & Sync::kStatusConflict);
}

bool CSyncController::_is_expunged(const ItemPtr& item) {
  std::uint32_t status = 0;
  return item &&
         item->Get(nullptr, nullptr, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                   nullptr) == 0 &&
         (status & Sync::kStatusExpunged);
}

// Any pending action bit counts as a local change. _process_client_items uses this to keep an
// edited item in the library when the server no longer lists it.
bool CSyncController::_is_changed(const ItemPtr& item) {
  std::uint32_t actions = 0;
  return item &&
         item->Get(nullptr, nullptr, nullptr, nullptr, &actions, nullptr, nullptr, nullptr,
                   nullptr) == 0 &&
         actions != 0;
}

// Returns 0 when the key cannot be read. The kinds are used as bits of a mask elsewhere, so 0
// matches none of them and falls through the comparisons of the callers.
std::uint32_t CSyncController::_get_item_type(const ItemPtr& item) {
  Ovalith::CBasePtr<Sync::ISyncItemID> key;
  if (!item ||
      item->Get(key.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr) != 0 ||
      !key)
    return 0;
  return key->GetType();
}

// False for an item with an empty GUID as well as for a failed read. That is how the rest of the
// code tells that the server has not yet named a local item. The output is overwritten with empty
// text in the first case.
bool CSyncController::_get_guid(const ItemPtr& item, std::string& guid) {
  Ovalith::CBasePtr<HVServices::IString> text;
  if (!item || item->Get(nullptr, text.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr) != 0)
    return false;
  guid = textOf(text.get());
  return !guid.empty();
}

// Looks an item up by the server's GUID. The caller's pointer is written only on success and may
// be null when just the existence matters, as in _should_process_chunk_initial.
bool CSyncController::_guid_exists(const std::string& guid, ItemPtr* item) {
  SyncPtr sync;
  ItemPtr found;
  if (guid.empty() || !get_database_sync(sync) ||
      sync->GetItemByGUID(guid.c_str(), found.Out()) != 0 || !found)
    return false;
  if (item) *item = found;
  return true;
}

// Adds bits to those already there. The status is read first because Set replaces the whole value:
// writing the new bits alone would lose, for example, a conflict mark. There is no way to clear a
// bit through this method.
bool CSyncController::_set_item_status(const ItemPtr& item, std::uint32_t bits) {
  std::uint32_t status = 0;
  if (!item || item->Get(nullptr, nullptr, nullptr, &status, nullptr, nullptr, nullptr, nullptr,
                         nullptr) != 0)
    return false;
  status |= bits;
  return item->Set(nullptr, nullptr, &status) == 0;
}

// Stops at the first item the cursor cannot deliver. The result is that of the last item written,
// and false for a null or empty cursor.
bool CSyncController::_set_items_status(const CursorPtr& cursor, std::uint32_t bits) {
  bool result = false;
  for (std::uint32_t i = 0; cursor && i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    result = _set_item_status(item, bits);
  }
  return result;
}

bool CSyncController::_get_record_number(const std::string& recordId, std::uint64_t& recnum) {
  DatabasePtr db;
  std::int64_t n = 0;
  // Record numbers are positive. A zero or negative answer is refused before the cast below, which
  // would turn -1 into a huge unsigned number and look up an unrelated key.
  if (!send_get_user_database(db) || db->GetRecordNumber(recordId.c_str(), &n) != 0 || n <= 0)
    return false;
  recnum = static_cast<std::uint64_t>(n);
  return true;
}

// Goes from the record key to the record number, since references are tracked by number; the key
// may change while the number stays. The record must therefore still be in the library when this
// is called.
bool CSyncController::_get_reference_items(const std::string& recordId, CursorPtr& cursor) {
  std::uint64_t recnum = 0;
  return _get_record_number(recordId, recnum) &&
         _get_sync_items(Sync::kItemReference, recnum, L"", cursor);
}

// Only the first tracked item is asked. False means either that the reference is not tracked or
// that it has no GUID yet, which _adopt_reference_in_flight needs to know before it takes an item
// over.
bool CSyncController::_guid_from_recnum(std::uint64_t recnum, std::string& guid) {
  CursorPtr cursor;
  if (!_get_sync_items(Sync::kItemReference, recnum, L"", cursor)) return false;
  ItemPtr item;
  if (cursor->MoveTo(0) != 0 || cursor->GetItem(item.Out()) != 0) return false;
  return _get_guid(item, guid);
}

// Resolves the number in the user's library alone, without trying the trash as recordIdOf does. A
// trashed or deleted reference therefore gives false, and _expunge_desktop_reference relies on
// that to recognise one that is gone here.
bool CSyncController::_add_record_to_list(const ItemPtr& item, HVServices::IRecordList* records) {
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!records || !get_item_id(item, recnum, id2) || !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return false;
  return records->AddRecordKey(key->c_str()) == 0;
}

// Creates the list itself and puts one key in it; the caller's pointer is an output, not a list to
// extend.
bool CSyncController::_add_record_to_list(const std::string& recordId, RecordListPtr& list) {
  return create_record_list(list) && list->AddRecordKey(recordId.c_str()) == 0;
}

std::int64_t CSyncController::_get_server_current_timestamp() {
  // The sync state of this run carries the server's time; the sign-in's time is as old
  // as the sign-in, which later runs reuse while its token lasts.
  std::string text;
  if ((Transfer::GetString(*m_pDetails, Transfer::akSyncCurrentTime, text) != Transfer::errNone ||
       text.empty()) &&
      Transfer::GetString(*m_pDetails, Transfer::akCurrentTime, text) != Transfer::errNone)
    return 0;
  std::int64_t value = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), value);
  // Text that is not a number gives 0, just as having neither time does.
  return value;
}

// ---- the library controller's and group controller's side -------------------------------

bool CSyncController::send_trash_record(const std::string& recordId, bool flag) {
  // The message carries a plain pointer to the list, so the list is held in a local variable until
  // the send has returned.
  RecordListPtr list;
  if (!_add_record_to_list(recordId, list)) return false;
  return send(Controller::AddToTrashMsg{list.get(), flag}) != 0;
}

bool CSyncController::send_salvage_record(const std::string& recordId) {
  RecordListPtr list;
  if (!_add_record_to_list(recordId, list)) return false;
  // One word goes out. The receiver may append to this vector, which is why its size is looked at
  // again after the send.
  Controller::ParameterVector v{Word(list.get())};
  // The result is taken before the returned list is released, so the cleanup below cannot change
  // the answer. Attaching to a temporary pointer drops the reference at the end of that statement.
  const bool done = send(BusMsg::kRecoverFromTrash, &v) != 0;
  // The answer's reference is ours to drop.
  if (v.size() > 2)
    Ovalith::CBasePtr<HVServices::IRecordList>().Attach(
        Controller::Wire::Pointer<HVServices::IRecordList>(v.back()));
  return done;
}

// Asks about one key through a list of keys. The vector is passed by address and has to live until
// the send returns.
bool CSyncController::send_record_in_trash(const std::string& recordId) {
  const std::vector<std::string> keys{recordId};
  return send(Controller::RecordInTrashMsg{&keys}) != 0;
}

bool CSyncController::send_add_to_group(const std::string& groupId, const std::string& recordId,
                                        bool flag) {
  RecordListPtr list;
  if (!_add_record_to_list(recordId, list)) return false;
  Controller::ParameterVector v{Word(groupId.c_str()), Word(list.get()), flag ? 1 : 0};
  // Here a non-zero answer means success, unlike the group set messages further down, which answer
  // 0 for success. The zero left by nobody handling the message leads to the fallback.
  if (send(BusMsg::kAddToGroupById, &v) != 0) return true;
  // A library without a groups pane keeps its groups itself.
  GroupPtr group;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  if (!_get_group_from_id(groupId, group) || !_get_groups(groups)) return false;
  // Adding the key changes the open group, and StoreGroup then writes it back; both have to
  // succeed. The flag is not used on this path, as it concerns the receiver of the message only.
  return group->AddRecordKey(recordId.c_str()) == 0 && groups->StoreGroup(groupId.c_str()) == 0;
}

bool CSyncController::send_request_groupset_name(const std::string& setId, std::wstring& name) {
  Controller::ParameterVector v{Word(&setId), Word(&name)};
  // The receiver writes through the address of the caller's string. An empty name is treated as a
  // failure even when the message succeeded, so a set without a name is neither matched nor sent.
  return send(BusMsg::kGroupSetName, &v) == 0 && !name.empty();
}

bool CSyncController::send_request_groupset_members(const std::string& setId,
                                                    std::vector<std::string>& ids) {
  Controller::ParameterVector v{Word(&setId), Word(&ids)};
  // A set with no members is still a success, so callers must look into the list and not just at
  // the result.
  return send(BusMsg::kGroupSetMembers, &v) == 0;
}

bool CSyncController::send_rename_groupset(const std::string& setId, const std::wstring& name) {
  Controller::ParameterVector v{Word(&setId), Word(&name)};
  return send(BusMsg::kRenameGroupSet, &v) == 0;
}

bool CSyncController::send_add_group_to_groupset(const std::string& setId,
                                                 const std::string& groupId) {
  Controller::ParameterVector v{Word(&setId), Word(groupId.c_str())};
  return send(BusMsg::kAddGroupSetMember, &v) == 0;
}

bool CSyncController::send_remove_group_from_groupset(const std::string& setId,
                                                      const std::string& groupId) {
  Controller::ParameterVector v{Word(&setId), Word(groupId.c_str())};
  return send(BusMsg::kRemoveGroupSetMember, &v) == 0;
}

bool CSyncController::send_create_groupset(const std::wstring& name, std::int64_t index,
                                           std::string& setId) {
  // The last word is an output: the receiver stores the id of the new set there. The id is tested
  // as well as the answer, because without it the GUID could not be recorded.
  Controller::ParameterVector v{Word(&name), index, Word(&setId)};
  return send(BusMsg::kCreateGroupSet, &v) == 0 && !setId.empty();
}

bool CSyncController::send_remove_groupset(const std::string& setId) {
  // Carries the id as a C string, whereas the other set messages carry the address of the
  // std::string. A word does not say which it is, so the form must match what the receiver of this
  // message reads.
  Controller::ParameterVector v{Word(setId.c_str())};
  return send(BusMsg::kRemoveGroupSet, &v) == 0;
}

bool CSyncController::send_request_groupsets_quicklist(std::vector<std::string>& ids) {
  Controller::ParameterVector v{Word(&ids)};
  // No sets at all gives false. For _get_group_parent and _take_group_out_of_sets this is the
  // ordinary case of a library without sets, not an error.
  return send(BusMsg::kGroupSetQuickList, &v) == 0 && !ids.empty();
}

// ---- groups ------------------------------------------------------------------------------

bool CSyncController::_get_groups(Ovalith::CBasePtr<HVServices::IGroups>& groups) {
  DatabasePtr db;
  return send_get_user_database(db) && db->GetGroups(groups.Out()) == 0 && groups;
}

// An empty id is refused before the groups are opened. The group pointer is written by the call
// itself, so it should be used only after true.
bool CSyncController::_get_group_from_id(const std::string& id, GroupPtr& group) {
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  return !id.empty() && _get_groups(groups) && groups->GetGroup(id.c_str(), group.Out()) == 0 &&
         group;
}

// Goes from GUID to tracked item to the local number, whose decimal text is the group's id: an
// item with number 42 opens the group "42".
bool CSyncController::_get_group_from_guid(const std::string& guid, GroupPtr& group) {
  ItemPtr item;
  std::uint64_t id = 0;
  std::wstring id2;
  return _guid_exists(guid, &item) && get_item_id(item, id, id2) &&
         _get_group_from_id(std::to_string(id), group);
}

// Translates a local id into the server's GUID. The kind decides how the id is read: a group set's
// id is text and goes into the second key field, the other ids are decimal numbers and go into the
// first.
bool CSyncController::_get_group_guid(const std::string& id, std::string& guid,
                                      std::uint32_t kind) {
  CursorPtr cursor;
  const bool set = kind == Sync::kItemGroupSet;
  std::uint64_t number = 0;
  if (!set) {
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), number);
    // Without this stop, text that is not a number would be looked up as item 0.
    if (ec != std::errc()) return false;
  }
  if (!_get_sync_items(kind, number, set ? pf::utf8ToWideReplacing(id) : L"", cursor)) return false;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    // The first item that has a GUID wins. A group that is tracked but not yet known to the server
    // ends the loop without one and gives false.
    if (_get_guid(item, guid)) return true;
  }
  return false;
}

// Ties a local group or set to its server copy by writing GUID and USN together into the tracked
// items of that id. It can only update tracking that exists already, so the group or set has to be
// created first.
bool CSyncController::_set_group_info(const std::string& guid, const std::string& usn,
                                      const std::string& id, std::uint32_t kind) {
  CursorPtr cursor;
  const bool set = kind == Sync::kItemGroupSet;
  std::uint64_t number = 0;
  if (!set) (void)std::from_chars(id.data(), id.data() + id.size(), number);
  if (!_get_sync_items(kind, number, set ? pf::utf8ToWideReplacing(id) : L"", cursor)) return false;
  bool result = false;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    const std::uint64_t n = itemsUnsigned(usn);
    // The null status leaves the status bits out of this write. The result is that of the last
    // item.
    result = item->Set(guid.c_str(), &n, nullptr) == 0;
  }
  return result;
}

void CSyncController::_attach_group_icons(const CSyncChunk& item, HVServices::IGroup* group) {
  // Storing the group is left to the callers, which set the icons before their own StoreGroup so
  // that one write covers both.
  if (!group) return;
  const bool shared = item.GetIsShared();
  (void)group->SetProperty("ICON", shared ? "1087" : nullptr);
  (void)group->SetProperty("ICON_LARGE", shared ? "1088" : nullptr);
}

// Drops the tracking entry alone and does not touch the local group, file or reference behind it.
// The completions use it once the server has confirmed a deletion.
bool CSyncController::_remove_tracked_item(const std::string& guid) {
  ItemPtr item;
  return _guid_exists(guid, &item) && item->Remove() == 0;
}

// Forgets the pending local actions after the server has taken them. Until then _is_changed keeps
// reporting the item as changed.
bool CSyncController::_clear_tracked_actions(const std::string& guid) {
  ItemPtr item;
  return _guid_exists(guid, &item) && item->ClearActions(Sync::kActionAll) == 0;
}

bool CSyncController::_create_desktop_group(const CGetRecordData& item) {
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  std::string name, guid, usn;
  (void)item.GetName(name);
  (void)item.GetGuid(guid);
  (void)item.GetUpdateSequenceNum(usn);
  GroupPtr group;
  // A kind of 0 or less is replaced by kCustomGroup below, while any positive kind is passed on as
  // the server gave it.
  const std::int32_t kind = item.GetGroupType();
  if (!_get_groups(groups) ||
      groups->CreateGroup(name.c_str(), kind > 0 ? kind : kCustomGroup, nullptr, group.Out()) !=
          0 ||
      !group)
    return false;
  Ovalith::CBasePtr<HVServices::IString> id;
  if (group->GetID(id.Out()) != 0 || !id) return false;
  // The return value tells only whether GUID and USN were recorded. Rules or a parent set that
  // cannot be applied do not undo the group, which already exists by now.
  const bool result = _set_group_info(guid, usn, id->c_str(), Sync::kItemGroup);
  (void)_set_group_rules(item, group.get());
  (void)_add_group_to_set(item, id->c_str());
  // The icons come before StoreGroup, which runs last so that the rules and icons set on the open
  // group are stored together.
  _attach_group_icons(item, group.get());
  (void)groups->StoreGroup(id->c_str());
  return result;
}

bool CSyncController::_update_desktop_group(const CGetRecordData& item, const ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  GroupPtr group;
  if (!get_item_id(tracked, number, id2)) return false;
  const std::string id = std::to_string(number);
  if (!_get_group_from_id(id, group)) return false;
  std::string name, guid, usn;
  (void)item.GetName(name);
  (void)item.GetGuid(guid);
  (void)item.GetUpdateSequenceNum(usn);
  // A failed rename leaves before GUID and USN are written. The old USN stays on the item, so it
  // still differs from the server's and the change is not counted as taken.
  if (group->SetName(name.c_str()) != 0) return false;
  // Recorded before the rules and the parent set are applied; as in _create_desktop_group, trouble
  // with those does not change the result.
  const bool result = _set_group_info(guid, usn, id, Sync::kItemGroup);
  (void)_set_group_rules(item, group.get());
  (void)_add_group_to_set(item, id);
  _attach_group_icons(item, group.get());
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  if (_get_groups(groups)) (void)groups->StoreGroup(id.c_str());
  return result;
}

bool CSyncController::_add_group_to_set(const CGetRecordData& item, const std::string& groupId) {
  std::string parent;
  ItemPtr tracked;
  std::uint64_t number = 0;
  std::wstring setId;
  // The wire has no parent for a group in no set: one taken out of its set elsewhere
  // leaves its set here too.
  if (!item.GetParentGuid(parent) || parent.empty()) return _take_group_out_of_sets(groupId);
  // The parent set is not known here: the group keeps its present place and false is returned.
  if (!_guid_exists(parent, &tracked) || !get_item_id(tracked, number, setId)) return false;
  // A group already in the set stays where it stands there.
  const std::string set = pf::wideToUtf8Replacing(setId);
  // If the members cannot be read, the group is added anyway, leaving it to the receiver to deal
  // with one that is already present.
  std::vector<std::string> members;
  if (send_request_groupset_members(set, members) &&
      std::find(members.begin(), members.end(), groupId) != members.end())
    return true;
  return send_add_group_to_groupset(set, groupId);
}

// Goes through every set instead of stopping at the first, so that no set still names the group
// afterwards. False means that no removal succeeded, which includes the ordinary case of a group
// that was in no set.
bool CSyncController::_take_group_out_of_sets(const std::string& groupId) {
  std::vector<std::string> sets;
  if (!send_request_groupsets_quicklist(sets)) return false;
  bool taken = false;
  for (const std::string& set : sets) {
    std::vector<std::string> members;
    if (send_request_groupset_members(set, members) &&
        std::find(members.begin(), members.end(), groupId) != members.end())
      taken = send_remove_group_from_groupset(set, groupId) || taken;
  }
  return taken;
}

bool CSyncController::_create_desktop_groupset(const CGetRecordData& item) {
  std::string name, guid, usn, setId;
  (void)item.GetName(name);
  (void)item.GetGuid(guid);
  (void)item.GetUpdateSequenceNum(usn);
  // The set must exist before _set_group_info can find its tracked item. The empty setId is filled
  // in by the call.
  if (!send_create_groupset(pf::utf8ToWideReplacing(name), 0, setId)) return false;
  return _set_group_info(guid, usn, setId, Sync::kItemGroupSet);
}

// The local set is found through its text id. The result of the rename is not looked at: GUID and
// USN are recorded either way, and they alone decide what is returned.
bool CSyncController::_update_desktop_groupset(const CGetRecordData& item, const ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  if (!get_item_id(tracked, number, id2)) return false;
  const std::string setId = pf::wideToUtf8Replacing(id2);
  std::string name, guid, usn;
  (void)item.GetName(name);
  (void)item.GetGuid(guid);
  (void)item.GetUpdateSequenceNum(usn);
  (void)send_rename_groupset(setId, pf::utf8ToWideReplacing(name));
  return _set_group_info(guid, usn, setId, Sync::kItemGroupSet);
}

// The number is read from the tracking before the tracking is removed, because it is the only way
// from the server's item to the local group. The result of the deletion is ignored, so a group
// that was already gone still loses its tracking.
bool CSyncController::_expunge_desktop_group(const ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  if (!get_item_id(tracked, number, id2) || !_get_groups(groups)) return false;
  (void)groups->DeleteGroup(std::to_string(number).c_str());
  return tracked->Remove() == 0;
}

// Works like _expunge_desktop_group, but finds the set by its text id and has it removed by
// message.
bool CSyncController::_expunge_desktop_groupset(const ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  if (!get_item_id(tracked, number, id2)) return false;
  (void)send_remove_groupset(pf::wideToUtf8Replacing(id2));
  return tracked->Remove() == 0;
}

// Finds the GUID of the first set that has the group as a member. The GUID is cleared first, so it
// stays empty when there is no such set or the server does not know the set yet;
// _set_group_details then sends the group without a parent.
bool CSyncController::_get_group_parent(const std::string& groupId, std::string& guid) {
  guid.clear();
  std::vector<std::string> sets;
  if (!send_request_groupsets_quicklist(sets)) return false;
  for (const std::string& set : sets) {
    std::vector<std::string> members;
    if (!send_request_groupset_members(set, members)) continue;
    if (std::find(members.begin(), members.end(), groupId) == members.end()) continue;
    return _get_group_guid(set, guid, Sync::kItemGroupSet);
  }
  return false;
}

// ---- applying server items ---------------------------------------------------------------

bool CSyncController::_process_chunk(SyncType type) {
  if (m_chunks.empty()) return false;
  // A copy, because applying a reference may push the same item to the front of m_chunks again and
  // this item is still used after that.
  const CGetRecordData item = m_chunks.front();
  SyncPtr sync;
  // An item that is passed over counts as applied. Only one that was meant to be saved and was not
  // may hold back the stored USN.
  bool applied = true;
  if (_should_process_chunk(type, item)) {
    applied = false;
    if (get_database_sync(sync) && sync->SetApplyingServerChanges(true) == 0) {
      // An exception is swallowed here so that the applying state is always ended below. Since
      // applied is still false at that point, the item is treated as not saved.
      try {
        applied = _apply_chunk(item);
      } catch (...) {
      }
      // Ending the applying commits what the item wrote.
      if (sync->SetApplyingServerChanges(false) != 0) applied = false;
    }
  }
  if (!applied) _hold_usn_below(item);
  if (m_tasks.empty() || m_tasks.front().code != SyncTask::kTaskFetchResources)
    _update_client_count(item);
  // Removes one copy. If applying A from the list A, B put A in front again, the list was A, A, B
  // and is now A, B: A stays for the fetch of its files, figure and comments. Otherwise A is
  // finished.
  m_chunks.pop_front();
  return !m_chunks.empty();
}

// Returns false only when a reference could not be saved. Groups, sets and deletions report true
// whatever became of them, so only an exception or a failed commit makes _process_chunk hold the
// USN below one of those.
bool CSyncController::_apply_chunk(const CGetRecordData& item) {
  switch (item.GetType()) {
    case kChunkGroup:
      _process_group_chunk(item);
      return true;
    case kChunkGroupSet:
      _process_groupset_chunk(item);
      return true;
    case kChunkReference:
      return _process_reference_chunk(item);
    case kChunkExpungedReferences:
      (void)_expunge_desktop_reference(item);
      return true;
    case kChunkExpungedGroup:
    case kChunkExpungedGroupSet:
    case kChunkExpungedFile:
    case kChunkExpungedFigure: {
      // Only what this library tracks can be expunged here.
      std::string guid;
      // The tracked item is found once here and handed on, since each of the four kinds keeps its
      // local id in it.
      ItemPtr tracked;
      if (!item.GetGuid(guid) || !_guid_exists(guid, &tracked)) return true;
      if (item.GetType() == kChunkExpungedGroup)
        (void)_expunge_desktop_group(tracked);
      else if (item.GetType() == kChunkExpungedGroupSet)
        (void)_expunge_desktop_groupset(tracked);
      else if (item.GetType() == kChunkExpungedFile)
        (void)_expunge_desktop_file(tracked);
      else
        (void)_expunge_desktop_figure(tracked);
      return true;
    }
    case kChunkExpungedComment:
      (void)_expunge_desktop_comment(item);
      return true;
    // A kind this code does not handle is passed over as done, so it does not keep the stored
    // count from moving on.
    default:
      return true;
  }
}

void CSyncController::_hold_usn_below(const CGetRecordData& item) {
  // The stored count must not pass an item that was not saved here, or no later run
  // would fetch it again.
  const std::int64_t usn = item.GetUpdateSequenceNum();
  // An item without a positive USN gives no position to hold.
  if (usn <= 0) return;
  // Keeps the lowest hold of the run. If the item with USN 120 fails, the hold becomes 119; a
  // later failure at 125 leaves it, and one at 118 lowers it to 117. A negative value means that
  // nothing is held.
  if (m_heldUsn < 0 || usn - 1 < m_heldUsn) m_heldUsn = usn - 1;
}

// The initial step comes first because it may tie the server's item to a local one, which changes
// what the later tests find for the same GUID.
bool CSyncController::_should_process_chunk(SyncType type, const CGetRecordData& item) {
  if (!_should_process_chunk_initial(item)) return false;
  const SyncChunkType k = item.GetType();
  const bool upsert = k == kChunkGroup || k == kChunkGroupSet || k == kChunkReference;
  // A first run takes groups, sets and references, and passes over all deletions.
  if (type == kSyncTypeFirst) return upsert;
  // This kind of item names a list of GUIDs, so the tests for a single tracked item do not fit;
  // _expunge_desktop_reference checks each GUID itself.
  if (k == kChunkExpungedReferences) return true;
  return _should_process_chunk_full(upsert, item);
}

// Deals with a GUID this library does not track yet. False means that the item was taken for a
// local one, so applying it as well would make a second copy.
bool CSyncController::_should_process_chunk_initial(const CGetRecordData& item) {
  std::string guid;
  (void)item.GetGuid(guid);
  // An item without a GUID, or with one already tracked, cannot be the answer to a lost create.
  if (guid.empty() || _guid_exists(guid)) return true;
  if (item.GetType() == kChunkExpungedGroup)
    (void)_forget_expunged_in_flight(Sync::kItemGroup, guid);
  // A create of this library whose answer was lost comes back as an item it does not track.
  if (item.GetType() == kChunkReference && _adopt_reference_in_flight(item)) return false;
  if (item.GetType() == kChunkGroup && _adopt_group_in_flight(item)) return false;
  if (item.GetType() == kChunkGroupSet) {
    std::string name, usn, setId;
    (void)item.GetName(name);
    (void)item.GetUpdateSequenceNum(usn);
    // A local set of the same name takes the server's GUID and USN instead of being doubled. In a
    // later run _should_process_chunk_full then finds equal USNs and leaves the set alone; in a
    // first run the item goes on and updates the matched set.
    if (_match_groupset(pf::utf8ToWideReplacing(name), setId))
      (void)_set_group_info(guid, usn, setId, Sync::kItemGroupSet);
  }
  return true;
}

// Weighs a server item against the state of the local one. The order of the tests matters:
// deletions first, then local marks, then equal USNs, and only then local changes.
bool CSyncController::_should_process_chunk_full(bool upsert, const CGetRecordData& item) {
  std::string guid;
  ItemPtr tracked;
  std::uint32_t status = 0, actions = 0;
  std::uint64_t localUsn = 0;
  if (!item.GetGuid(guid) || !_guid_exists(guid, &tracked) ||
      tracked->Get(nullptr, nullptr, &localUsn, &status, &actions, nullptr, nullptr, nullptr,
                   nullptr) != 0)
    return upsert;
  // A deletion of something tracked is applied even when there are local changes or a conflict.
  if (!upsert) return true;
  // A conflict waits to be settled, and an item deleted here still has its deletion to send; the
  // server's version must not overwrite either.
  if (status & (Sync::kStatusConflict | Sync::kStatusExpunged)) return false;
  const std::uint64_t serverUsn = static_cast<std::uint64_t>(item.GetUpdateSequenceNum());
  // The same USN: a full or recovery run still applies a reference whose files, figure
  // or comments are missing here.
  if (serverUsn == localUsn)
    return item.GetType() == kChunkReference &&
           (m_syncType == kSyncTypeFull || m_syncType == kSyncTypeRecovery) &&
           _get_resource_data(true);
  // Without local changes the server's version is taken, whichever USN is higher; with
  // them a lower server USN is weighed like a higher one, or the local edits would go.
  if (actions == 0) return true;
  // From here on both sides have changed.
  switch (item.GetType()) {
    case kChunkGroup:
      return _should_process_group_chunk(item, tracked);
    case kChunkGroupSet:
      return _should_process_groupset_chunk(item, tracked);
    // A reference changed on both sides is passed to its own check, and its content is not applied
    // by this path whatever that check answers.
    default:
      (void)_should_process_reference_chunk(item, tracked);
      return false;
  }
}

bool CSyncController::_should_process_group_chunk(const CGetRecordData& item,
                                                  const ItemPtr& tracked) {
  // A group keeps no change time of its own here: a local change counts as made at the
  // start of the run, so the server's change wins only when it is more recent.
  (void)tracked;
  // With a server time of 1000, a change made at 990 has an age of 10 and the local change stays;
  // one made at 1005 has an age of -5 and is applied. If no server time is known it reads as 0,
  // and any positive change time lets the server's version win.
  const std::int64_t serverAge = _get_server_current_timestamp() - item.GetUpdated();
  const std::int64_t localAge = 0;
  return serverAge < localAge;
}

bool CSyncController::_should_process_groupset_chunk(const CGetRecordData& item,
                                                     const ItemPtr& tracked) {
  return _should_process_group_chunk(item, tracked);
}

// Looks for a local set the server has not named yet, by exact name, and returns the first that
// fits. Sets whose name cannot be read are passed over.
bool CSyncController::_match_groupset(const std::wstring& name, std::string& setId) {
  // The list of new sets is kept between calls, so a run with many server sets does not query it
  // for each one.
  if (!m_pGroupSetCursor && !_get_sync_items(kItemsNew, Sync::kItemGroupSet, m_pGroupSetCursor))
    return false;
  for (std::uint32_t i = 0; i < m_pGroupSetCursor->GetCount(); ++i) {
    ItemPtr item;
    if (m_pGroupSetCursor->MoveTo(i) != 0 || m_pGroupSetCursor->GetItem(item.Out()) != 0) break;
    std::uint64_t number = 0;
    std::wstring id2;
    if (!get_item_id(item, number, id2)) continue;
    std::wstring setName;
    const std::string id = pf::wideToUtf8Replacing(id2);
    if (send_request_groupset_name(id, setName) && setName == name) {
      setId = id;
      // The matched set is about to receive a GUID and is then no longer new. Dropping the list
      // makes the next call query it afresh, so one local set is not matched twice.
      m_pGroupSetCursor = nullptr;
      return true;
    }
  }
  return false;
}

bool CSyncController::_match_foreign_key(const std::wstring&, const std::wstring&, std::string&) {
  return false;
}

// A tracked GUID means an update, any other a new group. The test runs after
// _should_process_chunk_initial, which may just have given the GUID to a local item.
void CSyncController::_process_group_chunk(const CGetRecordData& item) {
  std::string guid;
  ItemPtr tracked;
  if (item.GetGuid(guid) && _guid_exists(guid, &tracked))
    (void)_update_desktop_group(item, tracked);
  else
    (void)_create_desktop_group(item);
}

void CSyncController::_process_groupset_chunk(const CGetRecordData& item) {
  std::string guid;
  ItemPtr tracked;
  if (item.GetGuid(guid) && _guid_exists(guid, &tracked))
    (void)_update_desktop_groupset(item, tracked);
  else
    (void)_create_desktop_groupset(item);
}

bool CSyncController::_process_reference_chunk(const CGetRecordData& item) {
  (void)_restore_desktop_reference(item);
  std::string guid;
  (void)item.GetGuid(guid);
  // Stays true when neither branch below runs: in a first run, a reference that is already tracked
  // and has no new content needs no write.
  bool saved = true;
  if (item.GetBiblioContentUpdated() || !_guid_exists(guid))
    saved = _create_desktop_reference(item);
  else if (m_syncType != kSyncTypeFirst)
    saved = _update_desktop_reference(item);
  (void)_update_desktop_attachments(item);
  // The deletion comes last because _delete_desktop_reference finds the reference by its GUID,
  // which a new reference receives only while it is saved above.
  if (item.GetDeleted()) (void)_delete_desktop_reference(item);
  return saved;
}

namespace {

// The record id of a tracked reference.
// The record id of a tracked reference, also when it lies in the trash: the trash is a
// library of its own, and a trashed reference still syncs (as deleted).
bool recordIdOf(HVServices::IDatabase* db, std::uint64_t recnum, std::string& recordId) {
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!db) return false;
  if (db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key) {
    Ovalith::CBasePtr<HVServices::IDatabase> trash;
    // The pointer is cleared before it is filled a second time, from the trash.
    key = nullptr;
    if (db->GetTrashDatabase(Common::GetDatabaseService(), trash.Out()) != 0 || !trash ||
        trash->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
      return false;
  }
  recordId = key->c_str();
  return true;
}

}  // namespace

// Resolves a number to the present record key, in the library or its trash. The key is fetched
// anew each time because moving to or from the trash changes it.
bool CSyncController::_record_id_of(std::uint64_t recnum, std::string& recordId) {
  DatabasePtr db;
  return send_get_user_database(db) && recordIdOf(db.get(), recnum, recordId);
}

bool CSyncController::_restore_desktop_reference(const CGetRecordData& item) {
  std::string guid, recordId;
  ItemPtr tracked;
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  // Applies only when the server has the reference as not deleted and it is tracked here.
  if (item.GetDeleted() || !item.GetGuid(guid) || !_guid_exists(guid, &tracked) ||
      !get_item_id(tracked, recnum, id2) || !send_get_user_database(db) ||
      !recordIdOf(db.get(), recnum, recordId))
    return false;
  // The trash is asked first, so a reference that is not in it is left alone and gives false.
  // After the salvage recordId may be outdated; the later steps start again from the GUID and
  // record number.
  return send_record_in_trash(recordId) && send_salvage_record(recordId);
}

bool CSyncController::_delete_desktop_reference(const CGetRecordData& item) {
  std::string guid, recordId;
  ItemPtr tracked;
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  if (!item.GetGuid(guid) || !_guid_exists(guid, &tracked) || !get_item_id(tracked, recnum, id2) ||
      !send_get_user_database(db) || !recordIdOf(db.get(), recnum, recordId))
    return false;
  // Already in the trash here, so both sides agree and only the USN has to be noted.
  if (send_record_in_trash(recordId)) return _set_reference_usn(item, tracked);
  // If the move fails the USN is not recorded, and the item keeps differing from the server's.
  if (!send_trash_record(recordId, false)) return false;
  return _set_reference_usn(item, tracked);
}

bool CSyncController::_create_desktop_reference(const CGetRecordData& item) {
  return _write_desktop_reference(item, true);
}

bool CSyncController::_update_desktop_reference(const CGetRecordData& item) {
  return _write_desktop_reference(item, false);
}

// Gives the record the server's values are written into: the existing one when the GUID is tracked
// and can be opened, else a new one. Creating a reference whose GUID is already tracked therefore
// rewrites it in place and does not double it.
bool CSyncController::_get_parsed_record(const CGetRecordData& item,
                                         Ovalith::CBasePtr<Refloom::IParsedRecord>& record) {
  Refloom::IRecordParser* parser = GetRecordParser();
  DatabasePtr db;
  if (!parser || !send_get_user_database(db)) return false;
  std::string guid, recordId;
  ItemPtr tracked;
  std::uint64_t recnum = 0;
  std::wstring id2;
  if (item.GetGuid(guid) && _guid_exists(guid, &tracked) && get_item_id(tracked, recnum, id2) &&
      recordIdOf(db.get(), recnum, recordId)) {
    // The record is opened in the database that holds it, which for a trashed reference is not the
    // user's library.
    DatabasePtr holder;
    if (get_database(recordId, holder) &&
        parser->OpenRecord(holder.get(), recordId.c_str(), record.Out()) == 0 && record)
      return true;
  }
  return parser->NewRecord(db.get(), record.Out()) == 0 && record;
}

// With content set, the whole record is taken from the item; otherwise only its metadata is, and
// the bibliographic fields keep what they had.
bool CSyncController::_write_desktop_reference(const CGetRecordData& item, bool content) {
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!_get_parsed_record(item, record)) return false;
  if (content)
    (void)item.GetParsedRecord(record.get());
  else
    (void)item.GetParsedMetaData(record.get());
  Ovalith::CBasePtr<HVServices::IString> key;
  // Saving yields the record key. Without it the reference could not be tied to its GUID, so this
  // is the point where a write counts as failed.
  if (record->Save(Common::Preferences::bUpdateTermsOnEntry ? 1 : 0, key.Out()) != 0 || !key)
    return false;
  // The GUID is recorded before the groups and the files are dealt with, since the later steps
  // look the reference up by it.
  const std::string recordId = key->c_str();
  (void)_set_reference_guid(item, recordId);
  (void)_add_record_to_groups(item, recordId);
  return _set_desktop_resource_pending(item, recordId);
}

bool CSyncController::_set_desktop_resource_pending(const CGetRecordData& item,
                                                    const std::string& recordId) {
  // Its files, figure and comments are fetched next; the reference is done after them.
  if (item.GetSizeComments() > 0 || item.GetSizeFigureGuids() > 0 || item.GetSizeFileGuids() > 0) {
    // Both go to the front, so this reference's fetch is the next thing the run does. The item is
    // pushed a second time because _process_chunk removes one copy on its way out. No USN is
    // recorded on this path yet.
    m_tasks.push_front({SyncTask::kTaskFetchResources});
    m_chunks.push_front(item);
    return true;
  }
  if (m_pReceivedRecords) (void)m_pReceivedRecords->AddRecordKey(recordId.c_str());
  CursorPtr cursor;
  if (!_get_reference_items(recordId, cursor)) return false;
  bool result = false;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr tracked;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(tracked.Out()) != 0) break;
    // Recording the USN marks the reference as up to date, so it happens only here, where nothing
    // remains to be fetched.
    result = _set_reference_usn(item, tracked);
  }
  return result;
}

// Writes the GUID alone and leaves the USN, so the reference can be found by the server's name
// before it counts as complete.
bool CSyncController::_set_reference_guid(const CGetRecordData& item, const std::string& recordId) {
  std::string guid;
  CursorPtr cursor;
  if (!item.GetGuid(guid) || !_get_reference_items(recordId, cursor)) return false;
  bool result = false;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr tracked;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(tracked.Out()) != 0) break;
    result = tracked->Set(guid.c_str(), nullptr, nullptr) == 0;
  }
  return result;
}

bool CSyncController::_set_reference_usn(const CGetRecordData& item, const ItemPtr& tracked) {
  std::string usn;
  if (!tracked || !item.GetUpdateSequenceNum(usn)) return false;
  const std::uint64_t n = itemsUnsigned(usn);
  // Null for GUID and status: only the USN is written.
  return tracked->Set(nullptr, &n, nullptr) == 0;
}

// Moves the stored USN forward after a reference. Groups and deletions do not move it here.
void CSyncController::_update_client_count(const CGetRecordData& item) {
  if (item.GetType() != kChunkReference) return;
  std::string count;
  if (Transfer::GetString(*m_pDetails, Transfer::akUpdateCount, count) != Transfer::errNone) return;
  const std::int64_t usn = item.GetUpdateSequenceNum();
  // With a hold at 119, the references up to 119 may still be counted, but 120 and above may not,
  // even if they were saved.
  if (m_heldUsn >= 0 && usn > m_heldUsn) return;
  // The USN must lie within the update count the server reported: with a count of 500 an item at
  // 480 is stored and one at 510 is not. An unreadable count is 0 and stores nothing for a
  // positive USN.
  if (static_cast<std::int64_t>(itemsUnsigned(count)) >= usn)
    (void)m_pUsnContainer->SetUSN(L"16", usn);
}

// Lists the custom groups that contain a reference, by walking the records of each of them, so the
// cost grows with all memberships. Ids are appended, so callers pass an empty list. True with no
// ids means that the reference is in none.
bool CSyncController::_get_group_ids(const std::string& recordId, std::vector<std::string>& ids) {
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  Ovalith::CBasePtr<HVServices::IStringList> list;
  if (!_get_groups(groups) || groups->GetGroupIds(kCustomGroup, true, list.Out()) != 0 || !list)
    return false;
  for (std::uint32_t i = 0; i < list->size(); ++i) {
    const char* text = list->item(static_cast<std::int32_t>(i));
    GroupPtr group;
    if (!text || !_get_group_from_id(text, group)) continue;
    const std::string id = text;
    for (std::int64_t r = 0; r < group->GetCount(); ++r) {
      Ovalith::CBasePtr<HVServices::IString> key;
      if (group->GetRecordKey(r, key.Out()) == 0 && key && recordId == key->c_str()) {
        ids.push_back(id);
        // One hit is enough; going on could list the same group twice.
        break;
      }
    }
  }
  return true;
}

bool CSyncController::_remove_record_from_groups(const std::string& recordId) {
  std::vector<std::string> ids;
  if (!_get_group_ids(recordId, ids)) return false;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  (void)_get_groups(groups);
  for (const std::string& id : ids) {
    std::string guid;
    GroupPtr group;
    // A group without a GUID is unknown to the server, so the server's list cannot speak for it
    // and the reference stays in it.
    if (!_get_group_guid(id, guid, Sync::kItemGroup) || !_get_group_from_id(id, group)) continue;
    // The stored group is written only after a successful removal. The groups object may be null,
    // as its opening above was not checked.
    if (group->RemoveRecordKey(recordId.c_str()) == 0 && groups)
      (void)groups->StoreGroup(id.c_str());
  }
  return true;
}

// Replaces the memberships the server knows about with the server's list. With the reference in A,
// B and an unsent group C, and the server naming B and D, it leaves A and B, then joins B and D,
// and ends in B, C and D. GUIDs of groups not present here are skipped.
bool CSyncController::_add_record_to_groups(const CGetRecordData& item,
                                            const std::string& recordId) {
  (void)_remove_record_from_groups(recordId);
  // By now the reference has left its synced groups, and a deleted one is not put back into any.
  if (item.GetDeleted()) return true;
  for (std::int32_t i = 0; i < item.GetSizeGroupGuids(); ++i) {
    std::string guid;
    GroupPtr group;
    Ovalith::CBasePtr<HVServices::IString> id;
    if (!item.GetGroupGuids(guid, i) || !_get_group_from_guid(guid, group) ||
        group->GetID(id.Out()) != 0 || !id)
      continue;
    (void)send_add_to_group(id->c_str(), recordId, false);
  }
  return true;
}

bool CSyncController::_expunge_desktop_reference(const CGetRecordData& item) {
  RecordListPtr records;
  DatabasePtr db;
  if (!create_record_list(records) || !send_get_user_database(db)) return false;
  for (std::int32_t i = 0; i < item.GetSizeGroupGuids(); ++i) {
    std::string guid;
    if (!item.GetGuids(guid, i)) break;
    ItemPtr tracked;
    // A lost create's copy this library meant to expunge is gone already.
    (void)_forget_expunged_in_flight(Sync::kItemReference, guid);
    // GUIDs this library does not track need no action.
    if (!_guid_exists(guid, &tracked)) continue;
    // Deleted here and gone from the server: a run that sent the deletion ended before its
    // answer came back. Only the tracking is left; kept, it would be sent again for ever
    // and the server refuses a GUID it no longer knows.
    if (!_add_record_to_list(tracked, records.get()) && _is_expunged(tracked))
      (void)tracked->Remove();
  }
  // The references still in the library were collected above and are deleted in one call.
  return _expunge_desktop_references(records.get());
}

bool CSyncController::_expunge_desktop_references(HVServices::IRecordList* records) {
  // An empty list gives false, and the receivers are not told of a deletion that does not take
  // place.
  if (!records || records->GetCount() < 1) return false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  DatabasePtr db;
  if (!ext || !send_get_user_database(db)) return false;
  // The trash may hold some of them: the engine deletes a list from the library it names.
  (void)send_records_will_be_trashed(records);
  (void)_remove_tracked_items(records);
  // The deletion comes last: the tracked items are found through each record's number, which is
  // asked for by key and needs the record to be there still.
  return ext->DeleteRecords(db.get(), records) == 0;
}

// Each record may have several tracked items and all are removed. A record that is not tracked is
// skipped; the result is that of the last removal.
bool CSyncController::_remove_tracked_items(HVServices::IRecordList* records) {
  bool result = false;
  for (std::int64_t i = 0; records && i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    CursorPtr cursor;
    if (records->GetRecordKey(i, key.Out()) != 0 || !key ||
        !_get_reference_items(key->c_str(), cursor))
      continue;
    for (std::uint32_t j = 0; j < cursor->GetCount(); ++j) {
      ItemPtr tracked;
      if (cursor->MoveTo(j) != 0 || cursor->GetItem(tracked.Out()) != 0) break;
      result = tracked->Remove() == 0;
    }
  }
  return result;
}

// Deletes one thing outside _process_chunk, with its own applying state around it so that the
// deletion counts as the server's and not as a local change to send. References come in as a list
// and ignore the item; the other kinds use the item and ignore the list.
bool CSyncController::_expunge_desktop_item(std::uint32_t kind, const ItemPtr& item,
                                            HVServices::IRecordList* records) {
  SyncPtr sync;
  if (!get_database_sync(sync) || sync->SetApplyingServerChanges(true) != 0) return false;
  bool result = false;
  // As in _process_chunk, an exception must not skip the end of the applying state.
  try {
    if (kind == Sync::kItemReference)
      result = _expunge_desktop_references(records);
    else if (kind == Sync::kItemGroup)
      result = _expunge_desktop_group(item);
    else if (kind == Sync::kItemGroupSet)
      result = _expunge_desktop_groupset(item);
    else if (item)
      result = item->Remove() == 0;
  } catch (...) {
  }
  (void)sync->SetApplyingServerChanges(false);
  return result;
}

// Clears away the tracked items in a given state and lowers the caller's USN to the lowest one
// met: starting from 300, items at 250 and 270 leave 250. The caller sets the starting value.
bool CSyncController::_expunge_desktop_items(SyncItemsStatus state, std::uint32_t kinds,
                                             std::uint64_t& usn) {
  CursorPtr cursor;
  if (!_get_sync_items(state, kinds, cursor)) return false;
  RecordListPtr records;
  if (!create_record_list(records)) return false;
  std::vector<ItemPtr> items;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    // New items are left out, since they have no USN from the server and their 0 would pull the
    // result down to 0.
    if (state != kItemsNew) usn = std::min(usn, _get_usn(item));
    if (_get_item_type(item) == Sync::kItemReference) {
      if (state == kItemsExpunged)
        (void)item->Remove();  // the reference is gone here; the server's copy comes back
      else
        (void)_add_record_to_list(item, records.get());
    } else {
      items.push_back(item);
    }
  }
  // References are deleted together in one call. The other kinds follow one by one, each in its
  // own applying state.
  bool result = records->GetCount() > 0 &&
                _expunge_desktop_item(Sync::kItemReference, nullptr, records.get());
  for (const ItemPtr& item : items)
    result = _expunge_desktop_item(_get_item_type(item), item, nullptr) || result;
  return result;
}

// Handles tracked items that are still unconfirmed after the server's lists were read. What
// happens depends on local changes: an edited item stays and loses only its tracking, an unedited
// one is deleted here too.
void CSyncController::_process_client_items(SyncType type, std::uint32_t kinds) {
  CursorPtr cursor;
  if (!_get_sync_items(kItemsUnconfirmed, kinds, cursor)) return;
  RecordListPtr records;
  if (!create_record_list(records)) return;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    std::string guid;
    // Without a GUID the item cannot be compared with the server's lists.
    if (!_get_guid(item, guid)) continue;
    // An item that is still waiting in m_chunks is known to the server and will be handled from
    // there.
    if (std::any_of(m_chunks.begin(), m_chunks.end(),
                    [&](const CGetRecordData& chunk) { return chunk == guid; }))
      continue;
    const std::uint32_t kind = _get_item_type(item);
    if (type == kSyncTypeRecovery || _is_changed(item)) {
      (void)item->Remove();
    } else if (kind == Sync::kItemReference) {
      (void)_add_record_to_list(item, records.get());
    } else {
      (void)_expunge_desktop_item(kind, item, nullptr);
    }
  }
  if ((kinds & Sync::kItemReference) && records->GetCount() > 0)
    (void)_expunge_desktop_item(Sync::kItemReference, nullptr, records.get());
}

// ---- sending local changes ---------------------------------------------------------------

bool CSyncController::_do_send_change() {
  using T = SyncTask;
  // Each call starts at most one request for the task at the front. False means that this task has
  // nothing to send.
  if (m_tasks.empty()) return false;
  switch (m_tasks.front().code) {
    case T::kTaskSendExpungedFiles:
      return _send_expunged_item(Sync::kItemFile);
    case T::kTaskSendExpungedFigures:
      return _send_expunged_item(Sync::kItemFigure);
    case T::kTaskSendExpungedReferences:
      return _send_expunged_item(Sync::kItemReference);
    case T::kTaskSendExpungedGroups:
      return _send_expunged_item(Sync::kItemGroup);
    case T::kTaskSendExpungedGroupSets:
      return _send_expunged_item(Sync::kItemGroupSet);
    case T::kTaskSendAddedGroupSets:
      return _send_new_item(Sync::kItemGroupSet);
    case T::kTaskSendChangedGroupSets:
      return _send_changed_item(Sync::kItemGroupSet);
    case T::kTaskSendAddedGroups:
      return _send_new_item(Sync::kItemGroup);
    case T::kTaskSendChangedGroups:
      return _send_changed_item(Sync::kItemGroup);
    case T::kTaskSendAddedReferences:
      return _send_new_item(Sync::kItemReference);
    case T::kTaskSendChangedReferences:
      return _send_changed_item(Sync::kItemReference);
    case T::kTaskSendChangedFigures:
      return _send_changed_item(Sync::kItemFigure);
    case T::kTaskSendChangedFiles:
      return _send_changed_item(Sync::kItemFile);
    case T::kTaskSendResourcePending:
      // References with files or figures to send come first; comment changes are tried only when
      // none of those started a request.
      return _send_resource_pending_item(Sync::kItemReference) || _send_comment_changes();
    default:
      return false;
  }
}

bool CSyncController::_send_new_item(std::uint32_t kind) {
  CursorPtr cursor;
  if (!_get_sync_items(kItemsNew, kind, cursor)) return false;
  // New references go out as a batch, while groups and sets go one per request.
  if (kind == Sync::kItemReference) return _send_new_reference(cursor);
  if (kind == Sync::kItemGroup) return _send_new_group(cursor);
  if (kind == Sync::kItemGroupSet) return _send_new_groupset(cursor);
  return false;
}

// Tries the changed items in order until one of them starts a request. An item that cannot be
// sent, such as a group without a name, is passed over and does not block those behind it.
bool CSyncController::_send_changed_item(std::uint32_t kind) {
  CursorPtr cursor;
  if (!_get_sync_items(kItemsChanged, kind, cursor)) return false;
  if (kind == Sync::kItemReference) return _send_changed_reference(cursor);
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    // A conflict has to be settled before either version may replace the other.
    if (_is_conflict(item)) continue;
    if (kind == Sync::kItemGroup && _send_changed_group(item)) return true;
    if (kind == Sync::kItemGroupSet && _send_changed_groupset(item)) return true;
    if (kind == Sync::kItemFigure && _send_changed_figure(item)) return true;
    if (kind == Sync::kItemFile && _send_changed_attachment(item)) return true;
  }
  return false;
}

bool CSyncController::_send_expunged_item(std::uint32_t kind) {
  CursorPtr cursor;
  // The service's copies of lost creates whose local items were deleted for good go too.
  std::vector<std::string> copies;
  if (kind == Sync::kItemReference || kind == Sync::kItemGroup)
    copies = _creates_in_flight().Expunges(kind);
  // No tracked deletions is no reason to stop when copies of lost creates remain; the cursor may
  // then be null, which the loop below allows for.
  if (!_get_sync_items(kItemsExpunged, kind, cursor) && copies.empty()) return false;
  // Groups are deleted one per request, with these copies ahead of the tracked groups.
  if (kind == Sync::kItemGroup && !copies.empty()) {
    _expunge_group(copies.front());
    return true;
  }
  m_expungedGuids.clear();
  std::wstring limitText;
  Transfer::ThrowOnError(Transfer::GetString(*m_pDetails, Transfer::kExpungeLimit, limitText));
  // The limit is at least 1: text that is not a number reads as 0 and is raised to 1, so a batch
  // can still carry something.
  const std::size_t limit =
      static_cast<std::size_t>(std::max<long>(1, std::wcstol(limitText.c_str(), nullptr, 10)));
  for (std::size_t i = 0; i < copies.size() && m_expungedGuids.size() < limit; ++i)
    m_expungedGuids.push_back(copies[i]);
  // The copies count towards the limit: with a limit of 5 and 2 copies, up to 3 tracked references
  // join them.
  for (std::uint32_t i = 0; cursor && m_expungedGuids.size() < limit && i < cursor->GetCount();
       ++i) {
    ItemPtr item;
    std::string guid;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    // An item without a GUID has nothing the server could be asked to delete.
    if (!_get_guid(item, guid)) continue;
    // References are gathered and sent after the loop. Every other kind sends its first usable
    // item and returns.
    if (kind == Sync::kItemReference) {
      m_expungedGuids.push_back(guid);
      if (m_expungedGuids.size() == limit) break;
      continue;
    }
    if (kind == Sync::kItemGroup)
      _expunge_group(guid);
    else if (kind == Sync::kItemGroupSet)
      _expunge_groupset(guid);
    else
      _expunge_resource(guid);
    return true;
  }
  if (m_expungedGuids.empty()) return false;
  _expunge_references(m_expungedGuids);
  return true;
}

namespace {

// Upper bound for the references in one batch. A setting that is missing, zero or negative gives
// 100.
std::size_t maxApiCalls() {
  CSitePrefs site;
  long value = 0;
  return site.GetSetting(CSitePrefs::eSyncMaxApiCalls, value) && value > 0
             ? static_cast<std::size_t>(value)
             : 100;
}

}  // namespace

// Builds one batch keyed by record id. With a limit of 100 and 250 new references, at most 100 are
// taken by this call. References that cannot be read are skipped and do not use up the limit.
bool CSyncController::_send_new_reference(const CursorPtr& cursor) {
  m_recordMap.clear();
  const std::size_t limit = maxApiCalls();
  DatabasePtr db;
  if (!send_get_user_database(db)) return false;
  for (std::uint32_t i = 0; i < cursor->GetCount() && m_recordMap.size() < limit; ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    std::uint64_t recnum = 0;
    std::wstring id2;
    std::string recordId;
    // The trash is searched too, so a reference that was trashed before it was ever sent still
    // goes out, marked as deleted.
    if (!get_item_id(item, recnum, id2) || !recordIdOf(db.get(), recnum, recordId)) continue;
    CGetRecordData entry;
    if (!_get_desktop_reference(recordId, Sync::kActionAll, entry)) continue;
    entry.SetID(recordId);
    m_recordMap[recordId] = entry;
  }
  if (m_recordMap.empty()) return false;
  (void)_record_references_in_flight();
  // Comes after the in-flight record, which is made from m_recordMap: the map has to be complete
  // by then, and the record written before the request leaves.
  _create_reference();
  return true;
}

// Differs from the batch of new references in three ways: conflicts are left out, a GUID is
// required, and the pending actions decide whether the content is flagged as updated.
bool CSyncController::_send_changed_reference(const CursorPtr& cursor) {
  m_recordMap.clear();
  const std::size_t limit = maxApiCalls();
  DatabasePtr db;
  if (!send_get_user_database(db)) return false;
  for (std::uint32_t i = 0; i < cursor->GetCount() && m_recordMap.size() < limit; ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    if (_is_conflict(item)) continue;
    std::uint64_t recnum = 0;
    std::wstring id2;
    std::string recordId, guid;
    std::uint32_t actions = 0;
    if (!get_item_id(item, recnum, id2) || !recordIdOf(db.get(), recnum, recordId) ||
        !_get_guid(item, guid) ||
        item->Get(nullptr, nullptr, nullptr, nullptr, &actions, nullptr, nullptr, nullptr,
                  nullptr) != 0)
      continue;
    CGetRecordData entry;
    if (!_get_desktop_reference(recordId, actions, entry)) continue;
    // Set after _get_desktop_reference, which clears the entry before filling it.
    entry.SetGuid(guid);
    entry.SetID(recordId);
    m_recordMap[recordId] = entry;
  }
  if (m_recordMap.empty()) return false;
  _update_reference();
  return true;
}

// Builds the wire form of a local reference, whether it lies in the library or in the trash. What
// the entry held before is discarded, even on failure.
bool CSyncController::_get_desktop_reference(const std::string& recordId, std::uint32_t actions,
                                             CGetRecordData& entry) {
  entry.Clear();
  Refloom::IRecordParser* parser = GetRecordParser();
  DatabasePtr holder;
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!parser || !get_database(recordId, holder) ||
      parser->OpenRecord(holder.get(), recordId.c_str(), record.Out()) != 0 || !record)
    return false;
  // Tells the receiving side whether the bibliographic content changed. _process_reference_chunk
  // reads the same flag to choose between the whole record and the metadata.
  entry.SetBiblioContentUpdated((actions & Sync::kActionContent) ? L"1" : L"0");
  const bool result = entry.SetParsedRecord(record.get());
  entry.SetDeleted(send_record_in_trash(recordId) ? "1" : "0");
  (void)_set_group_guids(recordId, entry);
  return result;
}

// Groups the server does not know yet have no GUID and are left out. False covers both a failed
// lookup and a reference in no synced group, and the caller ignores it.
bool CSyncController::_set_group_guids(const std::string& recordId, CGetRecordData& entry) {
  std::vector<std::string> ids;
  if (!_get_group_ids(recordId, ids)) return false;
  bool any = false;
  for (const std::string& id : ids) {
    std::string guid;
    if (!_get_group_guid(id, guid, Sync::kItemGroup)) continue;
    entry.SetGroupGuids(guid);
    any = true;
  }
  return any;
}

bool CSyncController::_send_new_group(const CursorPtr& cursor) {
  ItemPtr item;
  std::uint64_t number = 0;
  std::wstring id2;
  if (cursor->MoveTo(0) != 0 || cursor->GetItem(item.Out()) != 0 || !get_item_id(item, number, id2))
    return false;
  // Only the first new group is sent in this call. A group's id on the wire is the decimal text of
  // its number.
  return _create_group(std::to_string(number));
}

bool CSyncController::_send_new_groupset(const CursorPtr& cursor) {
  ItemPtr item;
  std::uint64_t number = 0;
  std::wstring id2;
  if (cursor->MoveTo(0) != 0 || cursor->GetItem(item.Out()) != 0 || !get_item_id(item, number, id2))
    return false;
  // A set is named by its text id; the number in the key is not used.
  return _create_groupset(pf::wideToUtf8Replacing(id2));
}

bool CSyncController::_send_changed_group(const ItemPtr& item) {
  std::uint64_t number = 0;
  std::wstring id2;
  std::string guid;
  // Without a GUID the server could not tell which group to update, so the item is passed over.
  if (!get_item_id(item, number, id2) || !_get_guid(item, guid)) return false;
  return _update_group(std::to_string(number), guid);
}

bool CSyncController::_send_changed_groupset(const ItemPtr& item) {
  std::uint64_t number = 0;
  std::wstring id2;
  std::string guid;
  if (!get_item_id(item, number, id2) || !_get_guid(item, guid)) return false;
  return _update_groupset(pf::wideToUtf8Replacing(id2), guid);
}

bool CSyncController::_set_group_details(const std::string& groupId) {
  std::string name, parent, spec;
  // A group without a name is not sent.
  if (!_get_group_name(groupId, name)) return false;
  // Type, parent and rules are fetched before anything is written to the request details. An
  // unreadable type falls back to the default of _get_group_type, and the parent and rules may
  // stay empty.
  const std::int32_t kind = _get_group_type(groupId);
  (void)_get_group_parent(groupId, parent);
  (void)_get_group_spec(groupId, spec);
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kType, static_cast<std::int64_t>(kind)));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGroupID, groupId.c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGroupName, name.c_str()));
  // Written even when empty: m_pDetails serves one request after another, and the parent of the
  // previously sent group would otherwise still be in it.
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akParentGUID, parent.c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akSpec, spec.c_str()));
  return true;
}

bool CSyncController::_create_group(const std::string& groupId) {
  if (!_set_group_details(groupId)) return false;
  (void)_record_group_in_flight(groupId);
  // The create has been written down just before this, so that a lost answer can be recognised
  // later. Failing to write it down does not stop the create.
  m_pSyncTask->DoCreateGroup(m_pDetails.get());
  return true;
}

bool CSyncController::_update_group(const std::string& groupId, const std::string& guid) {
  if (!_set_group_details(groupId)) return false;
  // An update needs the GUID besides the details a create sends; the local id goes along so that
  // the answer can be matched to the group.
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
  m_pSyncTask->DoUpdateGroup(m_pDetails.get());
  return true;
}

// No in-flight entry is written for a set. If the answer is lost, _match_groupset finds the set
// again by its name.
bool CSyncController::_create_groupset(const std::string& setId) {
  std::wstring name;
  if (!send_request_groupset_name(setId, name)) return false;
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGroupSetID, setId.c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kGroupSetName, name.c_str()));
  m_pSyncTask->DoCreateGroupSet(m_pDetails.get());
  return true;
}

// Sends name, local id and GUID. A set whose name cannot be had is not sent, and no request is
// started.
bool CSyncController::_update_groupset(const std::string& setId, const std::string& guid) {
  std::wstring name;
  if (!send_request_groupset_name(setId, name)) return false;
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGroupSetID, setId.c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kGroupSetName, name.c_str()));
  m_pSyncTask->DoUpdateGroupSet(m_pDetails.get());
  return true;
}

// ---- completions that record results -----------------------------------------------------

bool CSyncController::_set_reference_info(const char* guid, const char* usn, const char* recordId,
                                          std::uint32_t status) {
  CursorPtr cursor;
  // All three texts come from the server's answer and may be missing; nothing is written then.
  if (!guid || !usn || !recordId || !_get_reference_items(recordId, cursor)) return false;
  bool result = false;
  const std::uint64_t n = itemsUnsigned(usn);
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    // The status bits are added only once GUID and USN are in place, so a reference is not marked
    // for sending its files while the server's name for it is unrecorded.
    if (item->Set(guid, &n, nullptr) == 0) result = _set_item_status(item, status);
  }
  return result;
}

bool CSyncController::OnCreateReferenceComplete(const char* guid, const char* usn,
                                                const char* recordId) {
  (void)send_increment_progress();
  // The pending mark puts the reference among those whose files are sent by a later task.
  return _set_reference_info(guid, usn, recordId, Sync::kStatusResourcePending);
}

bool CSyncController::OnUpdateReferenceComplete(const char* guid, const char* usn,
                                                const char* recordId) {
  (void)send_increment_progress();
  const bool result = _set_reference_info(guid, usn, recordId, Sync::kStatusResourcePending);
  // The actions are cleared only after the result was recorded. If that failed, the reference
  // stays marked as changed and its edits are not lost.
  if (result) (void)_clear_tracked_actions(guid);
  return result;
}

bool CSyncController::OnCreateGroupComplete(const char* guid, const char* usn,
                                            const char* groupId) {
  GroupPtr group;
  // The icons need only the group's id, so they are set even when the answer lacks a GUID or USN.
  if (groupId && _get_group_from_id(groupId, group)) _attach_group_icons(CSyncChunk(), group.get());
  return guid && usn && groupId && _set_group_info(guid, usn, groupId, Sync::kItemGroup);
}

bool CSyncController::OnCreateGroupSetComplete(const char* guid, const char* usn,
                                               const char* groupSetId) {
  return guid && usn && groupSetId && _set_group_info(guid, usn, groupSetId, Sync::kItemGroupSet);
}

bool CSyncController::OnUpdateGroupComplete(const char* guid, const char* usn,
                                            const char* groupId) {
  const bool result =
      guid && usn && groupId && _set_group_info(guid, usn, groupId, Sync::kItemGroup);
  // Uses the GUID just recorded to find the tracked item. Without a recorded result the change
  // stays pending.
  if (result) (void)_clear_tracked_actions(guid);
  return result;
}

bool CSyncController::OnUpdateGroupSetComplete(const char* guid, const char* usn,
                                               const char* groupSetId) {
  const bool result =
      guid && usn && groupSetId && _set_group_info(guid, usn, groupSetId, Sync::kItemGroupSet);
  // The same order as for groups: first the result is recorded, then the pending change is
  // forgotten.
  if (result) (void)_clear_tracked_actions(guid);
  return result;
}

bool CSyncController::OnExpungeGroupComplete(const char* guid) {
  // The deleted group may be the copy of a lost create, which has no tracked item here. Its
  // in-flight entry is then what has to go, and looking for a tracked item would only fail.
  if (guid && _forget_expunged_in_flight(Sync::kItemGroup, guid)) return true;
  return guid && _remove_tracked_item(guid);
}

bool CSyncController::OnExpungeGroupSetComplete(const char* guid) {
  return guid && _remove_tracked_item(guid);
}

// Serves files and figures alike, since _send_expunged_item deletes both through the same request.
bool CSyncController::OnExpungeResourceComplete(const char* guid) {
  return guid && _remove_tracked_item(guid);
}

bool CSyncController::OnExpungeReferencesComplete() {
  void* pointer = nullptr;
  // The list is only borrowed from the request details and is not released here.
  if (m_pDetails->GetInfo(Transfer::kGUIDs, &pointer) != Transfer::errNone || !pointer)
    return false;
  bool result = false;
  // Each GUID is either the copy of a lost create or a tracked item. The second step runs only
  // when the first did not apply, and the result is that of the last GUID.
  for (const std::string& guid : *static_cast<std::vector<std::string>*>(pointer))
    result = _forget_expunged_in_flight(Sync::kItemReference, guid) || _remove_tracked_item(guid);
  return result;
}

bool CSyncController::OnExpungeCommentsComplete() {
  // Comments are confirmed through the same GUID list in the request details.
  return OnExpungeReferencesComplete();
}
