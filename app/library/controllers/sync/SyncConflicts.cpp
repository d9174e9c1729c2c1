/*
 * Decides, reference by reference, whether the local or the server's version holds, and serves the
 * dialog in which the user settles the rest. Weigh marks a reference as a conflict when the server
 * item reports updated bibliographic content, and otherwise passes it to Settle, which weighs read
 * status, rating, trash state and groups by the age of each change. For the dialog,
 * FetchWebVersions has to run first: it fills the session's records, in which webVersion, keep and
 * UpdateRecord later look up items by GUID. PostRecord and UpdateRecord are the two ways by which
 * the conflict mark is cleared here.
 */
#include "app/library/controllers/sync/SyncConflicts.h"

#include <charconv>
#include <set>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IProgress.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncAccountState.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncReferences.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/SyncHelper.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"

namespace {

using Sync = Refloom::IDatabaseSync;

constexpr HVServices::FieldID kReadStatusField = 71;
constexpr HVServices::FieldID kRatingField = 72;
// The automatic group set of the groups pane, and its group of sync conflicts.
constexpr std::int64_t kSyncAutoGroupSet = 2;
constexpr std::int64_t kConflictGroup = 48;

// The record's plain text of a field; false when it cannot be read.
bool conflictFieldText(Refloom::IParsedRecord* record, HVServices::FieldID field,
                       std::wstring& text) {
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (!record || record->GetFieldText(field, value.Out()) != 0) return false;
  text = value ? value->c_str() : L"";
  return true;
}

bool conflictSetField(Refloom::IParsedRecord* record, HVServices::FieldID field,
                      const std::wstring& text) {
  return record->BeginField(field) == 0 && record->AddFieldText(field, text.c_str(), {}) == 0 &&
         record->EndField(field) == 0;
}

// The local change times of a tracked reference (seconds since 1970, 0 when unchanged).
struct ConflictTimes {
  std::int64_t groups = 0, readStatus = 0, rating = 0, trash = 0;
};

// Without an item every time stays 0, which the rule below reads as no local change, so the
// server's values win.
ConflictTimes conflictTimesOf(const SyncLibrary::ItemPtr& item) {
  ConflictTimes t;
  if (item)
    (void)item->Get(nullptr, nullptr, nullptr, nullptr, nullptr, &t.groups, &t.readStatus,
                    &t.rating, &t.trash);
  return t;
}

// The bag's list of GUIDs lives on the caller's frame only.
struct ConflictGuidsLent {
  Transfer::ITransferDetails* bag;
  // Runs also when an exception leaves the frame, so the bag is not left with a pointer to a list
  // that is gone.
  ~ConflictGuidsLent() { (void)bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(nullptr)); }
};

}  // namespace

// ---- the rule --------------------------------------------------------------------------------

std::int64_t SyncConflicts::LocalChangeAge(std::int64_t syncStart, std::int64_t changed) {
  // Seconds go in and milliseconds come out: a run started at 1000 and a change at 940 give 60000.
  // A change time of 0 gives 0, which means that there is no local change to defend.
  return changed > 0 ? (syncStart - changed) * 1000 : 0;
}

std::int64_t SyncConflicts::ServerChangeAge(std::int64_t serverNow, std::int64_t changed) {
  return changed > 0 ? serverNow - changed : 0;
}

bool SyncConflicts::LocalChangeWins(std::int64_t localAge, std::int64_t serverAge) {
  // The younger change wins: a local age of 60000 against a server age of 90000 keeps the local
  // value. Equal ages go to the server, and so does a server age of 0, since no positive local age
  // is below it.
  return localAge > 0 && localAge < serverAge;
}

bool SyncConflicts::localWins(std::int64_t localChanged, std::int64_t serverChanged) const {
  // Each side is measured against its own clock, so an offset between the two does not tip the
  // choice.
  return LocalChangeWins(LocalChangeAge(m_session.startTime, localChanged),
                         ServerChangeAge(m_session.ServerTime(), serverChanged));
}

// ---- detection and automatic resolution ------------------------------------------------------

void SyncConflicts::Weigh(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked) {
  ParsedPtr record;
  if (!tracked || !m_references.ParsedRecord(item, record)) return;
  if (item.IsBiblioContentUpdated(record.get())) {
    // Both sides changed the content: the reference waits for the user's choice.
    (void)m_library.SetItemStatus(tracked, Sync::kStatusConflict);
    // Nothing else is settled while the conflict stands: read status, rating, trash and groups are
    // left alone until keep calls Settle for the version the user chose.
    return;
  }
  (void)Settle(item, tracked, record.get());
}

bool SyncConflicts::settleField(std::int64_t localChanged, std::int64_t serverChanged,
                                std::int32_t field, bool hasServerValue, const std::wstring& server,
                                Refloom::IParsedRecord* record) {
  std::wstring local;
  if (!hasServerValue || !conflictFieldText(record, field, local) || local == server) return true;
  if (!localWins(localChanged, serverChanged)) (void)conflictSetField(record, field, server);
  return true;
}

bool SyncConflicts::Settle(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked,
                           Refloom::IParsedRecord* record) {
  const ConflictTimes times = conflictTimesOf(tracked);
  std::wstring server;
  bool has = item.GetHasBeenRead(server);
  (void)settleField(times.readStatus, item.GetReadStatusUpdatedTimestamp(), kReadStatusField, has,
                    server, record);
  server.clear();
  has = item.GetUserRating(server);
  (void)settleField(times.rating, item.GetRatingUpdatedTimestamp(), kRatingField, has, server,
                    record);
  Ovalith::CBasePtr<HVServices::IString> key;
  // Both fields are settled before this, so that one Save writes them together; it also yields the
  // record key. If it fails, trash and groups are not touched.
  if (!record || record->Save(Common::Preferences::bUpdateTermsOnEntry ? 1 : 0, key.Out()) != 0 ||
      !key)
    return true;
  const std::string recordId = key->c_str();
  // Without the server's version there is nothing to weigh the local trash state and
  // groups against: they stay as they are.
  std::string guid;
  if (!item.GetGuid(guid) || guid.empty()) return true;
  (void)settleTrash(item, tracked);
  (void)settleGroups(item, tracked);
  (void)m_references.ResourcesPending(item, recordId);
  return true;
}

bool SyncConflicts::settleTrash(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked) {
  std::string recordId;
  if (!m_library.RecordKeyOf(tracked, recordId)) return true;
  // When both sides agree on the trash state, the change times do not matter. Otherwise a losing
  // local state is brought to the server's by Delete or Restore.
  if (m_library.RecordInTrash(recordId) == item.GetDeleted()) return true;
  if (localWins(conflictTimesOf(tracked).trash, item.GetTrashUpdatedTimestamp())) return true;
  if (item.GetDeleted())
    (void)m_references.Delete(item);
  else
    (void)m_references.Restore(item);
  return true;
}

bool SyncConflicts::settleGroups(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked) {
  const bool local =
      localWins(conflictTimesOf(tracked).groups, item.GetGroupMembershipUpdatedTimestamp());
  std::string recordId;
  if (!m_library.RecordKeyOf(tracked, recordId)) return true;
  // The server's membership replaces the local one unless the local change is younger; a local win
  // needs no write here.
  if (!local) (void)m_groups.SetMembership(item, recordId);
  return true;
}

// ---- listing ---------------------------------------------------------------------------------

long SyncConflicts::Find(SyncLibrary::RecordListPtr& list) {
  // The group of conflicts is refreshed with an empty list too, so a list is always made.
  if (!CLibraryCoreController::create_record_list(list) || !list) return -1;
  SyncLibrary::CursorPtr cursor;
  // The list is already made at this point, so a failed query returns 0 with an empty list, which
  // PostGroup still sends.
  if (!m_library.Items(SyncLibrary::kItemsConflict,
                       Sync::kItemReference | Sync::kItemFigure | Sync::kItemFile, cursor))
    return 0;
  SyncLibrary::DatabasePtr db;
  if (!m_library.Database(db)) return -1;
  // A reference whose own item, figure and file are all in conflict has one record number and is
  // listed once.
  std::set<std::uint64_t> listed;
  SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& item) {
    std::uint64_t recnum = 0;
    std::wstring id2;
    // A figure or a file names its reference as a reference does.
    if (SyncLibrary::ItemId(item, recnum, id2) && listed.insert(recnum).second)
      (void)m_library.AddRecordToList(item, list.get());
    return true;
  });
  return static_cast<long>(list->GetCount());
}

long SyncConflicts::Count() {
  if (!m_account.IsSyncLibrary()) return 0;
  SyncLibrary::RecordListPtr list;
  return Find(list);
}

void SyncConflicts::PostGroup(bool show) {
  try {
    if (!m_account.IsSyncLibrary()) return;
    SyncLibrary::RecordListPtr list;
    // An empty list is still posted, so that a group which showed conflicts can be emptied; only a
    // failed search is held back.
    if (Find(list) < 0) return;
    Controller::ParameterVector v{kSyncAutoGroupSet, kConflictGroup,
                                  Controller::Wire::Word(list.get()), show ? 1 : 0};
    (void)m_library.Send(Controller::BusMsg::kPostToAutoGroups, &v);
  } catch (...) {
    Common::LogCaught();
  }
}

// ---- the web versions ------------------------------------------------------------------------

bool SyncConflicts::FetchWebVersions(HVServices::IRecordList* records) {
  Transfer::ITransferDetails* bag = m_session.Bag();
  try {
    const ConflictGuidsLent lent{bag};
    Ovalith::CBasePtr<HVServices::IProgress> progress(GetProgressService());
    Refloom::SyncHelper::do_authorize(bag, progress.get());
    std::vector<std::string> guids;
    for (std::int64_t i = 0; records && i < records->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      std::uint64_t recnum = 0;
      std::string guid;
      if (records->GetRecordKey(i, key.Out()) != 0 || !key ||
          !m_library.RecordNumber(key->c_str(), recnum) || !m_library.GuidOfRecnum(recnum, guid))
        continue;
      guids.push_back(guid);
    }
    Transfer::ThrowOnError(bag->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids)));
    Transfer::ThrowOnError(bag->SetInfo(Transfer::kWithContent, L"1"));
    // Results of an earlier fetch go first. The map belongs to the session and not to this frame,
    // because the dialog's requests read it after this method has returned.
    m_session.records.clear();
    Transfer::ThrowOnError(
        bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&m_session.records)));
    Refloom::SyncHelper::get_references(bag, progress.get());
    return true;
  } catch (Transfer::error code) {
    (void)m_account.DisplayError(code);
    return false;
  } catch (...) {
    // Anything that is not a transfer error is logged and shown to the user as errBadValue, since
    // DisplayError takes a transfer code.
    Common::LogCaught();
    (void)m_account.DisplayError(Transfer::errBadValue);
    return false;
  }
}

bool SyncConflicts::webVersion(const std::string& guid, ParsedPtr& record) {
  SyncLibrary::SyncPtr sync;
  SyncLibrary::ItemPtr tracked;
  if (!m_library.Tracking(sync)) return false;
  HVServices::FailOnError(
      static_cast<std::int16_t>(sync->GetItemByGUID(guid.c_str(), tracked.Out())));
  std::uint64_t recnum = 0;
  std::wstring id2;
  SyncLibrary::DatabasePtr db, holder;
  Ovalith::CBasePtr<HVServices::IString> key;
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!tracked || !parser || !SyncLibrary::ItemId(tracked, recnum, id2) || !m_library.Database(db))
    return false;
  HVServices::FailOnError(
      static_cast<std::int16_t>(db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out())));
  if (!key || !CLibraryCoreController::get_database(key->c_str(), holder)) return false;
  ParsedPtr web;
  // The web version is built on the library's own record, which is opened here and then handed to
  // the fetched item's GetParsedRecord.
  HVServices::FailOnError(
      static_cast<std::int16_t>(parser->OpenRecord(holder.get(), key->c_str(), web.Out())));
  const auto server = m_session.records.find(guid);
  if (!web || server == m_session.records.end() || !server->second.GetParsedRecord(web.get()))
    return false;
  // The USN of this version stays with the fetched server item, looked up by GUID when
  // the version is saved.
  std::string usn;
  if (!server->second.GetUpdateSequenceNum(usn) || usn.empty()) return false;
  // Assigned at the very end, so the caller's record is untouched whenever this returns false.
  record = web;
  return true;
}

bool SyncConflicts::keep(Refloom::IDatabaseSync* sync, const std::string& guid,
                         Refloom::IParsedRecord* kept) {
  SyncLibrary::ItemPtr tracked;
  HVServices::FailOnError(
      static_cast<std::int16_t>(sync->GetItemByGUID(guid.c_str(), tracked.Out())));
  if (!tracked) HVServices::FailOnError(static_cast<std::int16_t>(HVServices::kErrGeneric));
  const auto server = m_session.records.find(guid);
  // When nothing was fetched for this GUID, an empty item is weighed in its place, and the
  // conflict mark is cleared all the same.
  const CGetRecordData item = server != m_session.records.end() ? server->second : CGetRecordData();
  (void)Settle(item, tracked, kept);
  HVServices::FailOnError(static_cast<std::int16_t>(tracked->ClearStatus(Sync::kStatusConflict)));
  return true;
}

// ---- the dialog's requests -------------------------------------------------------------------

std::int64_t SyncConflicts::RequestRecord(Controller::ParameterVector* p) {
  // Index 0 is the record number. The web version is appended behind what the caller passed, so
  // with two values given it lands at index 2.
  if (!p || p->size() < 2) return 0;
  std::string guid;
  ParsedPtr record;
  if (!m_library.GuidOfRecnum(static_cast<std::uint64_t>((*p)[0]), guid) ||
      !webVersion(guid, record))
    return 0;
  // One reference goes to the receiver with the record.
  p->push_back(Controller::Wire::Word(record.Detach()));
  return 1;
}

// Takes the record number at index 0 and the chosen parsed record at index 1, which is used here
// but not released.
std::int64_t SyncConflicts::PostRecord(Controller::ParameterVector* p) {
  if (!p || p->size() < 2) return 0;
  SyncLibrary::SyncPtr sync;
  std::string guid;
  auto* record = Controller::Wire::Pointer<Refloom::IParsedRecord>((*p)[1]);
  if (!m_library.Tracking(sync) || !record ||
      !m_library.GuidOfRecnum(static_cast<std::uint64_t>((*p)[0]), guid))
    return 0;
  return keep(sync.get(), guid, record) ? 1 : 0;
}

// Index 0 is the parsed record itself here, not a record number as in the two requests above.
std::int64_t SyncConflicts::UpdateRecord(Controller::ParameterVector* p) {
  if (!p || p->size() < 2) return 0;
  SyncLibrary::SyncPtr sync;
  if (!m_library.Tracking(sync) || sync->SetApplyingServerChanges(true) != 0) return 0;
  std::int64_t result = 0;
  try {
    auto* record = Controller::Wire::Pointer<Refloom::IParsedRecord>((*p)[0]);
    Ovalith::CBasePtr<HVServices::IString> key;
    std::uint64_t recnum = 0;
    std::string guid;
    SyncLibrary::ItemPtr tracked;
    // The record has to be saved before anything else, since its key is what leads to the record
    // number and the GUID.
    if (record && record->Save(Common::Preferences::bUpdateTermsOnEntry ? 1 : 0, key.Out()) == 0 &&
        key && m_library.RecordNumber(key->c_str(), recnum) &&
        m_library.GuidOfRecnum(recnum, guid)) {
      HVServices::FailOnError(
          static_cast<std::int16_t>(sync->GetItemByGUID(guid.c_str(), tracked.Out())));
      std::string text;
      const auto server = m_session.records.find(guid);
      if (server != m_session.records.end()) (void)server->second.GetUpdateSequenceNum(text);
      std::uint64_t usn = 0;
      (void)std::from_chars(text.data(), text.data() + text.size(), usn);
      // The USN only goes up: a tracked 120 and a fetched 150 give 150, while a missing or
      // unreadable one stays 0 and changes nothing.
      if (tracked && SyncLibrary::Usn(tracked) < usn)
        HVServices::FailOnError(static_cast<std::int16_t>(tracked->Set(nullptr, &usn, nullptr)));
      if (tracked) {
        HVServices::FailOnError(
            static_cast<std::int16_t>(tracked->ClearStatus(Sync::kStatusConflict)));
        // Reached only when the record was saved and the conflict mark cleared; a saved record
        // without a tracked item still gives 0.
        result = 1;
      }
    }
  } catch (...) {
    // The dialog hears that the version was not saved; the server changes end below.
    Common::LogCaught();
    result = 0;
  }
  (void)sync->SetApplyingServerChanges(false);
  return result;
}
