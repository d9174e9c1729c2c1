// Creates whose answers were lost: the service kept the reference or group, the library
// never learnt its GUID. Each create is written down before it goes out; the next run
// recognises the service's copy by what was sent and takes it for the local item.
#include <cstdlib>

#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/SyncCreatesInFlight.h"

using Sync = Refloom::IDatabaseSync;

namespace {

constexpr std::int32_t kInFlightProperty = Controller::DatabaseProperty::kSyncCreatesInFlight;

// The name and kind of a group as a create sends them.
bool inFlightGroupMatch(HVServices::IGroup* group, std::string& match) {
  Ovalith::CBasePtr<HVServices::IString> name;
  std::int32_t kind = 1;
  if (!group || group->GetName(name.Out()) != 0 || !name) return false;
  (void)group->GetType(&kind);
  match = SyncCreatesInFlight::GroupMatch(name->c_str(), kind);
  return true;
}

}  // namespace

SyncCreatesInFlight& CSyncController::_creates_in_flight() {
  if (!m_pCreatesInFlight) {
    std::string text;
    (void)send_get_database_property(kInFlightProperty, text);
    m_pCreatesInFlight = std::make_shared<SyncCreatesInFlight>(SyncCreatesInFlight::Parse(text));
  }
  return *m_pCreatesInFlight;
}

bool CSyncController::_record_references_in_flight() {
  // The run has taken in the service's items before it sends: what is left of earlier
  // runs' creates never reached the service, and earlier batches of this run were answered.
  // By record number: a reference's key changes when it goes into the trash.
  std::vector<SyncCreatesInFlight::Entry> entries;
  for (const auto& [recordId, entry] : m_recordMap) {
    std::uint64_t recnum = 0;
    if (_get_record_number(recordId, recnum))
      entries.push_back({Sync::kItemReference, std::to_string(recnum),
                         SyncCreatesInFlight::ReferenceMatch(entry),
                         SyncCreatesInFlight::ReferenceState(entry)});
  }
  SyncCreatesInFlight& list = _creates_in_flight();
  list.Replace(Sync::kItemReference, std::move(entries));
  return send_set_database_property(kInFlightProperty, list.Text());
}

bool CSyncController::_record_group_in_flight(const std::string& groupId) {
  GroupPtr group;
  std::string match;
  if (!_get_group_from_id(groupId, group) || !inFlightGroupMatch(group.get(), match)) return false;
  SyncCreatesInFlight& list = _creates_in_flight();
  list.Replace(Sync::kItemGroup, {{Sync::kItemGroup, groupId, match, match}});
  return send_set_database_property(kInFlightProperty, list.Text());
}

bool CSyncController::_adopt_reference_in_flight(const CGetRecordData& item) {
  SyncCreatesInFlight& list = _creates_in_flight();
  if (list.Empty(Sync::kItemReference)) return false;
  std::string guid, usn;
  if (!item.GetGuid(guid) || !item.GetUpdateSequenceNum(usn)) return false;
  std::string recordId;
  const auto entry = list.Take(
      Sync::kItemReference, SyncCreatesInFlight::ReferenceMatch(item),
      [&](const SyncCreatesInFlight::Entry& e) {
        // Still here, and still without a GUID of its own.
        std::string known;
        const std::uint64_t recnum = std::strtoull(e.localId.c_str(), nullptr, 10);
        return recnum != 0 && _record_id_of(recnum, recordId) && !_guid_from_recnum(recnum, known);
      });
  if (!entry) return _forsake_copy_in_flight(item, Sync::kItemReference);
  // As the lost answer would have: GUID, USN, and its files still to send.
  if (!_set_reference_info(guid.c_str(), usn.c_str(), recordId.c_str(),
                           Sync::kStatusResourcePending))
    return false;
  // The service's copy is what was sent; whatever the reference became since is a local
  // change, which no edit could record while the reference had no GUID.
  CGetRecordData now;
  CursorPtr cursor;
  if (_get_desktop_reference(recordId, Sync::kActionAll, now) &&
      SyncCreatesInFlight::ReferenceState(now) != entry->state &&
      _get_reference_items(recordId, cursor))
    for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
      ItemPtr tracked;
      if (cursor->MoveTo(i) != 0 || cursor->GetItem(tracked.Out()) != 0) break;
      (void)tracked->MarkActions(Sync::kActionAll);
    }
  return true;
}

bool CSyncController::_adopt_group_in_flight(const CGetRecordData& item) {
  SyncCreatesInFlight& list = _creates_in_flight();
  if (list.Empty(Sync::kItemGroup)) return false;
  std::string guid, usn, name;
  if (!item.GetGuid(guid) || !item.GetUpdateSequenceNum(usn)) return false;
  (void)item.GetName(name);
  const auto entry =
      list.Take(Sync::kItemGroup, SyncCreatesInFlight::GroupMatch(name, item.GetGroupType()),
                [this](const SyncCreatesInFlight::Entry& e) {
                  GroupPtr group;
                  std::string known;
                  return _get_group_from_id(e.localId, group) &&
                         !_get_group_guid(e.localId, known, Sync::kItemGroup);
                });
  if (!entry) return _forsake_copy_in_flight(item, Sync::kItemGroup);
  if (!_set_group_info(guid, usn, entry->localId, Sync::kItemGroup)) return false;
  GroupPtr group;
  std::string match;
  ItemPtr tracked;
  if (_get_group_from_id(entry->localId, group)) {
    _attach_group_icons(CSyncChunk(), group.get());
    if (inFlightGroupMatch(group.get(), match) && match != entry->state &&
        _guid_exists(guid, &tracked))
      (void)tracked->MarkActions(Sync::kActionContent);
  }
  return true;
}

bool CSyncController::_forsake_copy_in_flight(const CGetRecordData& item, std::uint32_t kind) {
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  std::string guid, match;
  if (!item.GetGuid(guid)) return false;
  if (kind == Sync::kItemReference) {
    if (!send_get_user_database(db)) return false;
    match = SyncCreatesInFlight::ReferenceMatch(item);
  } else {
    if (!_get_groups(groups)) return false;
    std::string name;
    (void)item.GetName(name);
    match = SyncCreatesInFlight::GroupMatch(name, item.GetGroupType());
  }
  // The create's local item was deleted for good: neither in the library nor in its trash.
  // Record and group ids are never given out again, so this is not another item's.
  SyncCreatesInFlight& list = _creates_in_flight();
  const auto entry = list.Take(kind, match, [&](const SyncCreatesInFlight::Entry& e) {
    if (kind == Sync::kItemGroup) {
      GroupPtr group;
      return groups->GetGroup(e.localId.c_str(), group.Out()) != 0 || !group;
    }
    std::string recordId;
    const std::uint64_t recnum = std::strtoull(e.localId.c_str(), nullptr, 10);
    return recnum != 0 && !_record_id_of(recnum, recordId);
  });
  if (!entry) return false;
  // The deletion is the newer wish: the service's copy goes, rather than coming back here.
  // Written down before the copy is passed over, since its USN is then counted as seen.
  list.AddExpunge(kind, guid);
  (void)send_set_database_property(kInFlightProperty, list.Text());
  (void)_queue_send_tasks();
  return true;
}

bool CSyncController::_forget_expunged_in_flight(std::uint32_t kind, const std::string& guid) {
  SyncCreatesInFlight& list = _creates_in_flight();
  return list.DropExpunge(kind, guid) && send_set_database_property(kInFlightProperty, list.Text());
}
