#include "app/library/controllers/sync/SyncInFlight.h"

#include <charconv>
#include <cstdlib>

#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/SyncCreatesInFlight.h"
#include "pf/TextConversion.h"

namespace {

using Sync = Refloom::IDatabaseSync;

constexpr std::int32_t kInFlightProperty = Controller::DatabaseProperty::kSyncCreatesInFlight;
constexpr std::int32_t kInFlightUnknownKind = 1;

// The name and kind of a group as a create sends them.
bool inFlightGroupMatch(HVServices::IGroup* group, std::string& match) {
  Ovalith::CBasePtr<HVServices::IString> name;
  std::int32_t kind = kInFlightUnknownKind;
  if (!group || group->GetName(name.Out()) != 0 || !name) return false;
  (void)group->GetType(&kind);
  match = SyncCreatesInFlight::GroupMatch(name->c_str(), kind);
  return true;
}

}  // namespace

SyncInFlight::SyncInFlight(SyncLibrary& library, SyncSession& session, Describe describe)
    : m_library(library), m_session(session), m_describe(std::move(describe)) {}

SyncInFlight::~SyncInFlight() = default;

SyncCreatesInFlight& SyncInFlight::List() {
  if (!m_list) {
    std::string text;
    (void)m_library.Property(kInFlightProperty, text);
    m_list = std::make_shared<SyncCreatesInFlight>(SyncCreatesInFlight::Parse(text));
  }
  return *m_list;
}

void SyncInFlight::Clear() {
  (void)m_library.SetProperty(kInFlightProperty, "");
  m_list = nullptr;
}

bool SyncInFlight::store() {
  return m_library.SetProperty(kInFlightProperty, List().Text());
}

bool SyncInFlight::RecordReferences(const CGetRecordDataMap& batch,
                                    const CGetRecordDataMap* unwritten) {
  // The run has taken in the service's items before it sends: what is left of earlier
  // runs' creates never reached the service, and earlier batches of this run were answered,
  // but for the one whose answers are still to be written.
  // By record number: a reference's key changes when it goes into the trash.
  std::vector<SyncCreatesInFlight::Entry> entries;
  const auto add = [&](const CGetRecordDataMap& references) {
    for (const auto& [recordId, entry] : references) {
      std::uint64_t recnum = 0;
      if (m_library.RecordNumber(recordId, recnum))
        entries.push_back({Sync::kItemReference, std::to_string(recnum),
                           SyncCreatesInFlight::ReferenceMatch(entry),
                           SyncCreatesInFlight::ReferenceState(entry)});
    }
  };
  if (unwritten) add(*unwritten);
  add(batch);
  List().Replace(Sync::kItemReference, std::move(entries));
  return store();
}

bool SyncInFlight::RecordGroup(const std::string& groupId) {
  SyncLibrary::GroupPtr group;
  std::string match;
  if (!m_library.GroupFromId(groupId, group) || !inFlightGroupMatch(group.get(), match))
    return false;
  List().Replace(Sync::kItemGroup, {{Sync::kItemGroup, groupId, match, match}});
  return store();
}

bool SyncInFlight::AdoptReference(const CGetRecordData& item) {
  SyncCreatesInFlight& list = List();
  if (list.Empty(Sync::kItemReference)) return false;
  std::string guid, usn;
  if (!item.GetGuid(guid) || !item.GetUpdateSequenceNum(usn)) return false;
  std::string recordId;
  const auto entry = list.Take(Sync::kItemReference, SyncCreatesInFlight::ReferenceMatch(item),
                               [&](const SyncCreatesInFlight::Entry& e) {
                                 // Still here, and still without a GUID of its own.
                                 std::string known;
                                 const std::uint64_t recnum =
                                     std::strtoull(e.localId.c_str(), nullptr, 10);
                                 return recnum != 0 && m_library.RecordIdOf(recnum, recordId) &&
                                        !m_library.GuidOfRecnum(recnum, known);
                               });
  if (!entry) return forsake(item, Sync::kItemReference);
  // As the lost answer would have: GUID, USN, and its files still to send.
  if (!m_library.SetReferenceInfo(guid, usn, recordId, Sync::kStatusResourcePending)) return false;
  // The service's copy is what was sent; whatever the reference became since is a local
  // change, which no edit could record while the reference had no GUID.
  CGetRecordData now;
  SyncLibrary::CursorPtr cursor;
  if (m_describe && m_describe(recordId, now) &&
      SyncCreatesInFlight::ReferenceState(now) != entry->state &&
      m_library.ReferenceItems(recordId, cursor))
    SyncLibrary::Each(cursor, [](const SyncLibrary::ItemPtr& tracked) {
      (void)tracked->MarkActions(Sync::kActionAll);
      return true;
    });
  return true;
}

std::uint64_t SyncInFlight::originHere(const CGetRecordData& item) {
  CSyncChunk::ForeignKeyList keys;
  std::string libraryId;
  if (!item.GetForeignKeysForRecord(keys) ||
      !m_library.Property(Controller::DatabaseProperty::kDatabaseId, libraryId) ||
      libraryId.empty() || pf::wideToUtf8Replacing(keys.refloomDbId) != libraryId)
    return 0;
  const std::string number = pf::wideToUtf8Replacing(keys.refloomRecordId);
  std::uint64_t recnum = 0;
  const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), recnum);
  return failure == std::errc() && end == number.data() + number.size() ? recnum : 0;
}

bool SyncInFlight::AdoptByOrigin(const CGetRecordData& item) {
  std::string guid, recordId, known;
  const std::uint64_t recnum = originHere(item);
  // A reference that has a GUID already is another copy's, never this one's.
  if (recnum == 0 || !item.GetGuid(guid) || !m_library.RecordIdOf(recnum, recordId) ||
      m_library.GuidOfRecnum(recnum, known))
    return false;
  const std::string localId = std::to_string(recnum);
  const auto entry =
      List().Take(Sync::kItemReference, {},
                  [&](const SyncCreatesInFlight::Entry& e) { return e.localId == localId; });
  if (entry) (void)store();
  if (!m_library.SetReferenceInfo(guid, "0", recordId, Sync::kStatusResourcePending)) return false;
  // Without the create's record, what became of the reference here is not known: it counts
  // as changed, and a difference goes to the user rather than being overwritten.
  CGetRecordData now;
  SyncLibrary::CursorPtr cursor;
  const bool movedOn = !entry || !m_describe || !m_describe(recordId, now) ||
                       SyncCreatesInFlight::ReferenceState(now) != entry->state;
  if (movedOn && m_library.ReferenceItems(recordId, cursor))
    SyncLibrary::Each(cursor, [](const SyncLibrary::ItemPtr& tracked) {
      (void)tracked->MarkActions(Sync::kActionAll);
      return true;
    });
  return true;
}

bool SyncInFlight::AdoptGroup(const CGetRecordData& item) {
  SyncCreatesInFlight& list = List();
  if (list.Empty(Sync::kItemGroup)) return false;
  std::string guid, usn, name;
  if (!item.GetGuid(guid) || !item.GetUpdateSequenceNum(usn)) return false;
  (void)item.GetName(name);
  const auto entry =
      list.Take(Sync::kItemGroup, SyncCreatesInFlight::GroupMatch(name, item.GetGroupType()),
                [this](const SyncCreatesInFlight::Entry& e) {
                  SyncLibrary::GroupPtr group;
                  std::string known;
                  return m_library.GroupFromId(e.localId, group) &&
                         !m_library.GroupGuid(e.localId, Sync::kItemGroup, known);
                });
  if (!entry) return forsake(item, Sync::kItemGroup);
  if (!m_library.SetGroupInfo(guid, usn, entry->localId, Sync::kItemGroup)) return false;
  SyncLibrary::GroupPtr group;
  std::string match;
  SyncLibrary::ItemPtr tracked;
  if (m_library.GroupFromId(entry->localId, group)) {
    SyncGroups::ClearIcons(group.get());
    if (inFlightGroupMatch(group.get(), match) && match != entry->state &&
        m_library.GuidExists(guid, &tracked))
      (void)tracked->MarkActions(Sync::kActionContent);
  }
  return true;
}

bool SyncInFlight::forsake(const CGetRecordData& item, std::uint32_t kind) {
  SyncLibrary::DatabasePtr db;
  SyncLibrary::GroupsPtr groups;
  std::string guid, match;
  if (!item.GetGuid(guid)) return false;
  if (kind == Sync::kItemReference) {
    if (!m_library.Database(db)) return false;
    match = SyncCreatesInFlight::ReferenceMatch(item);
  } else {
    if (!m_library.Groups(groups)) return false;
    std::string name;
    (void)item.GetName(name);
    match = SyncCreatesInFlight::GroupMatch(name, item.GetGroupType());
  }
  // The create's local item was deleted for good: neither in the library nor in its trash.
  // Record and group ids are never given out again, so this is not another item's.
  SyncCreatesInFlight& list = List();
  // A copy edited elsewhere no longer looks like what was sent; its origin still names it.
  const std::uint64_t origin = kind == Sync::kItemReference ? originHere(item) : 0;
  const auto gone = [&](const SyncCreatesInFlight::Entry& e) {
    if (kind == Sync::kItemGroup) {
      SyncLibrary::GroupPtr group;
      return groups->GetGroup(e.localId.c_str(), group.Out()) != 0 || !group;
    }
    std::string recordId;
    const std::uint64_t recnum = std::strtoull(e.localId.c_str(), nullptr, 10);
    return recnum != 0 && !m_library.RecordIdOf(recnum, recordId);
  };
  auto entry = list.Take(kind, match, gone);
  if (!entry && origin != 0)
    entry = list.Take(kind, {}, [&](const SyncCreatesInFlight::Entry& e) {
      return e.localId == std::to_string(origin) && gone(e);
    });
  if (!entry) return false;
  // The deletion is the newer wish: the service's copy goes, rather than coming back here.
  // Written down before the copy is passed over, since its USN is then counted as seen.
  list.AddExpunge(kind, guid);
  (void)store();
  (void)m_session.QueueSendSteps();
  return true;
}

bool SyncInFlight::ForgetExpunged(std::uint32_t kind, const std::string& guid) {
  return List().DropExpunge(kind, guid) && store();
}
