// References changed both here and on the server since the last run: read status, rating,
// trash and group membership are settled field by field, the more recent change winning;
// differing content waits in conflict for the user's choice in the conflict dialog, which
// asks this controller for the web versions and hands back the version the user kept.
#include <charconv>
#include <set>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/SyncHelper.h"
#include "foundation/Common/Preferences.h"

using Sync = Refloom::IDatabaseSync;

namespace {

constexpr HVServices::FieldID kReadStatusField = 71;
constexpr HVServices::FieldID kRatingField = 72;

// The record's plain text of a field; false when it cannot be read.
bool conflictFieldText(Refloom::IParsedRecord* record, HVServices::FieldID field,
                       std::wstring& text) {
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (!record || record->GetFieldText(field, value.Out()) != 0) return false;
  // A field that reads successfully but has no value counts as empty text, so it can still differ
  // from the server's value and be settled.
  text = value ? value->c_str() : L"";
  return true;
}

// Changes the parsed record in memory only. `_auto_resolve_conflicts` saves it afterwards, so read
// status and rating reach the library in one save.
bool conflictSetField(Refloom::IParsedRecord* record, HVServices::FieldID field,
                      const std::wstring& text) {
  return record->BeginField(field) == 0 && record->AddFieldText(field, text.c_str(), {}) == 0 &&
         record->EndField(field) == 0;
}

// The local change times of a tracked reference (seconds since 1970, 0 when unchanged).
struct ConflictTimes {
  std::int64_t groups = 0, readStatus = 0, rating = 0, trash = 0;
};

// A null item leaves all four times at 0, which the age rule below treats as no local change, so
// the server's value is taken.
ConflictTimes conflictTimesOf(const Ovalith::CBasePtr<Sync::ISyncItem>& item) {
  ConflictTimes t;
  if (item)
    (void)item->Get(nullptr, nullptr, nullptr, nullptr, nullptr, &t.groups, &t.readStatus,
                    &t.rating, &t.trash);
  return t;
}

// Text that does not begin with a digit gives 0. No tracked USN is below 0, so such a value leaves
// the tracked one alone in `_handle_update_record_data`.
std::uint64_t conflictUnsigned(const std::string& text) {
  std::uint64_t value = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

// ---- the rule --------------------------------------------------------------------------

std::int64_t CSyncController::_local_change_age(std::int64_t syncStart, std::int64_t changed) {
  // Turns the library's seconds into milliseconds to match the server's ages: a run started at
  // 1000 and a change at 940 give 60000. No local change gives 0, and a change made after the run
  // started gives a negative age.
  return changed > 0 ? (syncStart - changed) * 1000 : 0;
}

// Both values come in the server's milliseconds, so no scaling is needed. Since each side's age is
// measured against its own clock, a difference between the two clocks does not affect the
// comparison.
std::int64_t CSyncController::_server_change_age(std::int64_t serverNow, std::int64_t changed) {
  return changed > 0 ? serverNow - changed : 0;
}

// The local change wins if it exists and is strictly younger: 60000 against 90000 keeps the local
// value. A tie goes to the server, as do a local age of 0 or less and a server age of 0.
bool CSyncController::_local_change_wins(std::int64_t localAge, std::int64_t serverAge) {
  return localAge > 0 && localAge < serverAge;
}

// ---- detection and automatic resolution ------------------------------------------------

bool CSyncController::_should_process_reference_chunk(const CGetRecordData& item,
                                                      const ItemPtr& tracked) {
  // The result is false on every path, whether the item could not be read, was put in conflict or
  // was settled field by field.
  ParsedPtr record;
  if (!tracked || !_get_parsed_record(item, record)) return false;
  if (item.IsBiblioContentUpdated(record.get())) {
    // Both sides changed the content: the reference waits for the user's choice.
    (void)_set_item_status(tracked, Sync::kStatusConflict);
    // Read status, rating, trash and groups are not settled yet. `_update_conflict_record` does
    // that with the version the user keeps.
    return false;
  }
  (void)_auto_resolve_conflicts(item, tracked, record.get());
  return false;
}

// The order matters. Read status and rating are written into the open record, so they come before
// its save; trash and groups act on the library itself and come after it. The result is true even
// when a part could not be settled.
bool CSyncController::_auto_resolve_conflicts(const CGetRecordData& item, const ItemPtr& tracked,
                                              Refloom::IParsedRecord* record) {
  (void)_resolve_read_unread_conflict(item, tracked, record);
  (void)_resolve_rating_conflict(item, tracked, record);
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!record || record->Save(Common::Preferences::bUpdateTermsOnEntry ? 1 : 0, key.Out()) != 0 ||
      !key)
    return true;
  const std::string recordId = key->c_str();
  // Without the server's version there is nothing to weigh the local trash state and
  // groups against: they stay as they are.
  std::string guid;
  if (!item.GetGuid(guid) || guid.empty()) return true;
  (void)_resolve_trash_conflict(item, tracked);
  (void)_resolve_group_membership_conflict(item, tracked);
  (void)_set_desktop_resource_pending(item, recordId);
  return true;
}

// Nothing is weighed when the server item carries no read status, when the local one cannot be
// read or when both are equal.
bool CSyncController::_resolve_read_unread_conflict(const CGetRecordData& item,
                                                    const ItemPtr& tracked,
                                                    Refloom::IParsedRecord* record) {
  std::wstring server, local;
  if (!item.GetHasBeenRead(server) || !conflictFieldText(record, kReadStatusField, local) ||
      local == server)
    return true;
  // With a run started at 1700000000 and the local status changed at 1699999400, the local age is
  // 600 seconds, or 600000. Against a server change 900000 old the local value stays; against one
  // 300000 old the server's value is written.
  const std::int64_t localAge =
      _local_change_age(m_syncStartTime, conflictTimesOf(tracked).readStatus);
  const std::int64_t serverAge =
      _server_change_age(_get_server_current_timestamp(), item.GetReadStatusUpdatedTimestamp());
  if (!_local_change_wins(localAge, serverAge))
    (void)conflictSetField(record, kReadStatusField, server);
  return true;
}

bool CSyncController::_resolve_rating_conflict(const CGetRecordData& item, const ItemPtr& tracked,
                                               Refloom::IParsedRecord* record) {
  std::wstring server, local;
  if (!item.GetUserRating(server) || !conflictFieldText(record, kRatingField, local) ||
      local == server)
    return true;
  // The rating is weighed by its own times on both sides, so the local rating can stay while the
  // server's read status is taken, or the other way round.
  const std::int64_t localAge = _local_change_age(m_syncStartTime, conflictTimesOf(tracked).rating);
  const std::int64_t serverAge =
      _server_change_age(_get_server_current_timestamp(), item.GetRatingUpdatedTimestamp());
  if (!_local_change_wins(localAge, serverAge))
    (void)conflictSetField(record, kRatingField, server);
  return true;
}

// The trash state is asked for by record key, so the tracked item is first turned into its record
// number and then into the key. If either is not to be had the local state stays.
bool CSyncController::_resolve_trash_conflict(const CGetRecordData& item, const ItemPtr& tracked) {
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!get_item_id(tracked, recnum, id2) || !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return true;
  // Past this test the two sides differ, so the server's flag alone tells the direction below: set
  // means the local reference goes to the trash, clear means it comes back.
  if (send_record_in_trash(key->c_str()) == item.GetDeleted()) return true;
  const std::int64_t localAge = _local_change_age(m_syncStartTime, conflictTimesOf(tracked).trash);
  const std::int64_t serverAge =
      _server_change_age(_get_server_current_timestamp(), item.GetTrashUpdatedTimestamp());
  // An older or missing local change lets the server's state through; a younger one leaves the
  // reference where the user put it.
  if (_local_change_wins(localAge, serverAge)) return true;
  if (item.GetDeleted())
    (void)_delete_desktop_reference(item);
  else
    (void)_restore_desktop_reference(item);
  return true;
}

bool CSyncController::_resolve_group_membership_conflict(const CGetRecordData& item,
                                                         const ItemPtr& tracked) {
  // The two memberships are not compared first, unlike the other fields; the ages alone decide.
  const std::int64_t localAge = _local_change_age(m_syncStartTime, conflictTimesOf(tracked).groups);
  const std::int64_t serverAge = _server_change_age(_get_server_current_timestamp(),
                                                    item.GetGroupMembershipUpdatedTimestamp());
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!get_item_id(tracked, recnum, id2) || !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return true;
  // With no local group change the local age is 0, which cannot win, so the server's groups are
  // applied.
  if (!_local_change_wins(localAge, serverAge)) (void)_add_record_to_groups(item, key->c_str());
  return true;
}

// ---- listing ---------------------------------------------------------------------------

long CSyncController::_find_sync_conflicts(RecordListPtr& list) {
  // The group of conflicts is refreshed with an empty list too, so a list is always made.
  if (!create_record_list(list) || !list) return -1;
  CursorPtr cursor;
  // No conflicts give 0 together with the empty list made above. The result -1 is kept for a list
  // or a database that cannot be had, so callers must tell the two apart.
  if (!_get_sync_items(kItemsConflict, Sync::kItemReference | Sync::kItemFigure | Sync::kItemFile,
                       cursor))
    return 0;
  DatabasePtr db;
  if (!send_get_user_database(db)) return -1;
  // Holds the record numbers already met. If reference 12 and two of its files are in conflict,
  // all three items name 12 and the reference is listed once.
  std::set<std::uint64_t> listed;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    std::uint64_t recnum = 0;
    std::wstring id2;
    // A figure or a file names its reference as a reference does.
    if (!get_item_id(item, recnum, id2) || !listed.insert(recnum).second) continue;
    (void)_add_record_to_list(item, list.get());
  }
  // Counts the list and not `listed`, because an item may have failed to be added and its result
  // is not looked at.
  return static_cast<long>(list->GetCount());
}

// A library other than the one chosen for Sync in the preferences reports 0 without a search.
// Otherwise a failed search comes through as -1.
long CSyncController::_count_sync_conflicts() {
  if (!_is_same_sync_lib_as_prefs()) return 0;
  RecordListPtr list;
  return _find_sync_conflicts(list);
}

// ---- the web versions ------------------------------------------------------------------

bool CSyncController::_request_conflict_records(HVServices::IRecordList* records) {
  // `guids` ends with this block while the bag still holds its address, so both handlers also set
  // the entry back to null. Errors are shown here and reach the caller as false.
  try {
    Ovalith::CBasePtr<HVServices::IProgress> progress(GetProgressService());
    Refloom::SyncHelper::do_authorize(m_pDetails.get(), progress.get());
    std::vector<std::string> guids;
    for (std::int64_t i = 0; records && i < records->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      std::uint64_t recnum = 0;
      std::string guid;
      // A record without a number or a GUID is skipped, so fewer versions may be requested than
      // the list has records.
      if (records->GetRecordKey(i, key.Out()) != 0 || !key ||
          !_get_record_number(key->c_str(), recnum) || !_guid_from_recnum(recnum, guid))
        continue;
      guids.push_back(guid);
    }
    Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids)));
    Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kWithContent, L"1"));
    // Drops the versions of an earlier request. The map is a member because the dialog's later
    // messages look up the versions in it by GUID, long after this call has returned.
    m_recordMap.clear();
    Transfer::ThrowOnError(
        m_pDetails->SetInfo(Transfer::kRecordMap, static_cast<void*>(&m_recordMap)));
    Refloom::SyncHelper::get_references(m_pDetails.get(), progress.get());
    // The list lives on this frame only.
    (void)m_pDetails->SetInfo(Transfer::kGUIDs, static_cast<void*>(nullptr));
    return true;
  } catch (Transfer::error code) {
    (void)m_pDetails->SetInfo(Transfer::kGUIDs, static_cast<void*>(nullptr));
    (void)_display_error(code);
    return false;
  } catch (...) {
    (void)m_pDetails->SetInfo(Transfer::kGUIDs, static_cast<void*>(nullptr));
    (void)_display_error(Transfer::errBadValue);
    return false;
  }
}

// Builds the web version in memory: the local record is opened as a separate parsed record and the
// fetched server item is put into it. Nothing is saved here. `_request_conflict_records` must have
// fetched the GUID before, otherwise the result is false.
bool CSyncController::_get_conflict_record(const std::string& guid, ParsedPtr& record) {
  SyncPtr sync;
  ItemPtr tracked;
  if (!get_database_sync(sync)) return false;
  HVServices::FailOnError(
      static_cast<std::int16_t>(sync->GetItemByGUID(guid.c_str(), tracked.Out())));
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db, holder;
  Ovalith::CBasePtr<HVServices::IString> key;
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!tracked || !parser || !get_item_id(tracked, recnum, id2) || !send_get_user_database(db))
    return false;
  HVServices::FailOnError(
      static_cast<std::int16_t>(db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out())));
  if (!key || !get_database(key->c_str(), holder)) return false;
  ParsedPtr web;
  HVServices::FailOnError(
      static_cast<std::int16_t>(parser->OpenRecord(holder.get(), key->c_str(), web.Out())));
  const auto server = m_recordMap.find(guid);
  if (!web || server == m_recordMap.end() || !server->second.GetParsedRecord(web.get()))
    return false;
  // The USN of this version stays with the fetched server item, looked up by GUID when
  // the version is saved.
  std::string usn;
  // A version without a USN is refused, because `_handle_update_record_data` needs that number to
  // bring the tracked USN up to the version the user keeps.
  if (!server->second.GetUpdateSequenceNum(usn) || usn.empty()) return false;
  // The caller's pointer is set last, so a call that returns false leaves it as it was.
  record = web;
  return true;
}

// Settles the remaining fields on the version the user kept, which `_auto_resolve_conflicts` also
// saves. If the GUID was not among the fetched versions, an item with no server data is used in
// its place.
bool CSyncController::_update_conflict_record(Refloom::IDatabaseSync* sync, const std::string& guid,
                                              Refloom::IParsedRecord* kept) {
  ItemPtr tracked;
  HVServices::FailOnError(
      static_cast<std::int16_t>(sync->GetItemByGUID(guid.c_str(), tracked.Out())));
  if (!tracked) HVServices::FailOnError(static_cast<std::int16_t>(HVServices::kErrGeneric));
  const auto server = m_recordMap.find(guid);
  const CGetRecordData item = server != m_recordMap.end() ? server->second : CGetRecordData();
  (void)_auto_resolve_conflicts(item, tracked, kept);
  // The conflict mark goes last, so an error raised earlier leaves the reference in conflict and
  // it can be settled again.
  HVServices::FailOnError(static_cast<std::int16_t>(tracked->ClearStatus(Sync::kStatusConflict)));
  return true;
}

// ---- the dialog's messages -------------------------------------------------------------

std::int64_t CSyncController::_handle_request_record_data(Controller::ParameterVector* p) {
  // Slot 0 holds the record number. The web version is appended behind the slots that came in, so
  // the sender finds it at the end of the vector when the result is 1.
  if (!p || p->size() < 2) return 0;
  std::string guid;
  ParsedPtr record;
  if (!_guid_from_recnum(static_cast<std::uint64_t>((*p)[0]), guid) ||
      !_get_conflict_record(guid, record))
    return 0;
  // One reference goes to the receiver with the record.
  p->push_back(Controller::Wire::Word(record.Detach()));
  return 1;
}

std::int64_t CSyncController::_handle_post_record_data(Controller::ParameterVector* p) {
  // Slot 0 holds the record number and slot 1 the version the user kept.
  if (!p || p->size() < 2) return 0;
  SyncPtr sync;
  std::string guid;
  auto* record = Controller::Wire::Pointer<Refloom::IParsedRecord>((*p)[1]);
  if (!get_database_sync(sync) || !record ||
      !_guid_from_recnum(static_cast<std::uint64_t>((*p)[0]), guid))
    return 0;
  return _update_conflict_record(sync.get(), guid, record) ? 1 : 0;
}

std::int64_t CSyncController::_handle_update_record_data(Controller::ParameterVector* p) {
  if (!p || p->size() < 2) return 0;
  SyncPtr sync;
  // Once the applying mark is set there must be no early return, because it has to be taken back
  // at the end. That is why the work below sits in a try block and reports through `result`.
  if (!get_database_sync(sync) || sync->SetApplyingServerChanges(true) != 0) return 0;
  std::int64_t result = 0;
  try {
    // Here the record is in slot 0 and no number comes with it; the reference is found from the
    // key that saving the record returns.
    auto* record = Controller::Wire::Pointer<Refloom::IParsedRecord>((*p)[0]);
    Ovalith::CBasePtr<HVServices::IString> key;
    std::uint64_t recnum = 0;
    std::string guid;
    ItemPtr tracked;
    if (record && record->Save(Common::Preferences::bUpdateTermsOnEntry ? 1 : 0, key.Out()) == 0 &&
        key && _get_record_number(key->c_str(), recnum) && _guid_from_recnum(recnum, guid)) {
      HVServices::FailOnError(
          static_cast<std::int16_t>(sync->GetItemByGUID(guid.c_str(), tracked.Out())));
      std::string text;
      const auto server = m_recordMap.find(guid);
      if (server != m_recordMap.end()) (void)server->second.GetUpdateSequenceNum(text);
      // The tracked USN is raised but not lowered: tracked 40 and fetched 57 give 57, while
      // tracked 60 stays. A GUID that was not fetched gives 0 and changes nothing.
      const std::uint64_t usn = conflictUnsigned(text);
      if (tracked && _get_usn(tracked) < usn)
        HVServices::FailOnError(static_cast<std::int16_t>(tracked->Set(nullptr, &usn, nullptr)));
      if (tracked) {
        HVServices::FailOnError(
            static_cast<std::int16_t>(tracked->ClearStatus(Sync::kStatusConflict)));
        result = 1;
      }
    }
  } catch (...) {
    result = 0;
  }
  (void)sync->SetApplyingServerChanges(false);
  return result;
}
