/*
 * Writes server references into the library, moves them to or out of the trash, and deletes those
 * the server has expunged. Write opens or creates the record, fills and saves it, then ties it to
 * the server's GUID and its groups. ResourcesPending ends the write: it either queues the
 * reference for its comments, figures and files or records its USN at once. The delete path
 * collects records into a list, and ExpungeList removes their tracking along with the records.
 */
#include "app/library/controllers/sync/SyncReferences.h"

#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncInFlight.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "foundation/Common/Preferences.h"

namespace {

using Sync = Refloom::IDatabaseSync;

// The record id of a server item's tracked reference, in the library or its trash.
bool referencesRecordOf(const SyncLibrary& library, const CGetRecordData& item,
                        SyncLibrary::ItemPtr& tracked, std::string& recordId) {
  std::string guid;
  std::uint64_t recnum = 0;
  std::wstring id2;
  return item.GetGuid(guid) && library.GuidExists(guid, &tracked) &&
         SyncLibrary::ItemId(tracked, recnum, id2) && library.RecordIdOf(recnum, recordId);
}

}  // namespace

// True only when the reference was in the trash and has been brought back; a reference the server
// marks as deleted stays where it is.
bool SyncReferences::Restore(const CGetRecordData& item) {
  SyncLibrary::ItemPtr tracked;
  std::string recordId;
  if (item.GetDeleted() || !referencesRecordOf(m_library, item, tracked, recordId)) return false;
  return m_library.RecordInTrash(recordId) && m_library.SalvageRecord(recordId);
}

bool SyncReferences::Delete(const CGetRecordData& item) {
  SyncLibrary::ItemPtr tracked;
  std::string recordId;
  if (!referencesRecordOf(m_library, item, tracked, recordId)) return false;
  // Already in the trash, so only the USN needs to catch up.
  if (m_library.RecordInTrash(recordId)) return SetUsn(item, tracked);
  // On failure the USN stays as it was, so the tracking does not claim the deletion was taken in.
  if (!m_library.TrashRecord(recordId, false)) return false;
  return SetUsn(item, tracked);
}

// Opens the record from the database that holds it, since a trashed reference lives outside the
// main library. An untracked reference, or one that cannot be opened, gets a new record in the
// main library.
bool SyncReferences::ParsedRecord(const CGetRecordData& item, ParsedPtr& record) {
  Refloom::IRecordParser* parser = GetRecordParser();
  SyncLibrary::DatabasePtr db;
  if (!parser || !m_library.Database(db)) return false;
  SyncLibrary::ItemPtr tracked;
  std::string recordId;
  if (referencesRecordOf(m_library, item, tracked, recordId)) {
    SyncLibrary::DatabasePtr holder;
    if (CLibraryCoreController::get_database(recordId, holder) &&
        parser->OpenRecord(holder.get(), recordId.c_str(), record.Out()) == 0 && record)
      return true;
  }
  return parser->NewRecord(db.get(), record.Out()) == 0 && record;
}

// With `content` the whole record is filled in, otherwise only its metadata. False makes ApplyNext
// hold the stored USN below this item.
bool SyncReferences::Write(const CGetRecordData& item, bool content) {
  ParsedPtr record;
  if (!ParsedRecord(item, record)) return false;
  if (content)
    (void)item.GetParsedRecord(record.get());
  else
    (void)item.GetParsedMetaData(record.get());
  Ovalith::CBasePtr<HVServices::IString> key;
  if (record->Save(Common::Preferences::bUpdateTermsOnEntry ? 1 : 0, key.Out()) != 0 || !key)
    return false;
  // A new reference has its record id only after Save. The GUID is set from it before the
  // resources are queued, because FetchNextResource finds the reference by GUID.
  const std::string recordId = key->c_str();
  (void)setGuid(item, recordId);
  (void)m_groups.SetMembership(item, recordId);
  return ResourcesPending(item, recordId);
}

bool SyncReferences::ResourcesPending(const CGetRecordData& item, const std::string& recordId) {
  // The step and the item go to the front so that the resources are fetched before the next server
  // item is applied. The tracked USN is left alone here; FetchNextResource sets it at the end.
  if (item.GetSizeComments() > 0 || item.GetSizeFigureGuids() > 0 || item.GetSizeFileGuids() > 0) {
    m_session.steps.push_front(SyncSession::kStepFetchResources);
    m_session.chunks.push_front(item);
    return true;
  }
  if (m_session.received) (void)m_session.received->AddRecordKey(recordId.c_str());
  SyncLibrary::CursorPtr cursor;
  // Without a tracked item there is nowhere to record the USN, and the write counts as not saved.
  if (!m_library.ReferenceItems(recordId, cursor)) return false;
  bool result = false;
  SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& tracked) {
    // With several tracked items, the answer is that of the last one.
    result = SetUsn(item, tracked);
    return true;
  });
  return result;
}

// Gives the GUID to each tracked item of the record. The USN is not set here, as resources may
// still be missing.
bool SyncReferences::setGuid(const CGetRecordData& item, const std::string& recordId) {
  std::string guid;
  SyncLibrary::CursorPtr cursor;
  if (!item.GetGuid(guid) || !m_library.ReferenceItems(recordId, cursor)) return false;
  bool result = false;
  SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& tracked) {
    result = tracked->Set(guid.c_str(), nullptr, nullptr) == 0;
    return true;
  });
  return result;
}

// A null `tracked` or an item without a USN answers false and changes nothing.
bool SyncReferences::SetUsn(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked) {
  std::string usn;
  return tracked && item.GetUpdateSequenceNum(usn) && SyncLibrary::SetUsn(tracked, usn);
}

bool SyncReferences::ExpungeDeleted(const CGetRecordData& item) {
  SyncLibrary::RecordListPtr records;
  SyncLibrary::DatabasePtr db;
  if (!CLibraryCoreController::create_record_list(records) || !m_library.Database(db)) return false;
  // The size of the item's group GUID list bounds the loop, although the GUIDs are looked up as
  // references. The first GUID that cannot be read ends it, and what was collected up to then is
  // still expunged.
  for (std::int32_t i = 0; i < item.GetSizeGroupGuids(); ++i) {
    std::string guid;
    if (!item.GetGuids(guid, i)) break;
    SyncLibrary::ItemPtr tracked;
    // A lost create's copy this library meant to expunge is gone already.
    (void)m_inFlight.ForgetExpunged(Sync::kItemReference, guid);
    if (!m_library.GuidExists(guid, &tracked)) continue;
    // Deleted here and gone from the server: a run that sent the deletion ended before its
    // answer came back. Only the tracking is left; kept, it would be sent again for ever
    // and the server refuses a GUID it no longer knows.
    if (!m_library.AddRecordToList(tracked, records.get()) && SyncLibrary::IsExpunged(tracked))
      (void)tracked->Remove();
  }
  // With no records collected this answers false, which apply ignores: having nothing to delete is
  // no failure.
  return ExpungeList(records.get());
}

// removeTracking looks items up by record key, so it runs while the records still exist. The
// answer is that of DeleteRecords alone.
bool SyncReferences::ExpungeList(HVServices::IRecordList* records) {
  if (!records || records->GetCount() < 1) return false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  SyncLibrary::DatabasePtr db;
  if (!ext || !m_library.Database(db)) return false;
  // The trash may hold some of them: the engine deletes a list from the library it names.
  (void)m_library.Controller().send_records_will_be_trashed(records);
  (void)removeTracking(records);
  return ext->DeleteRecords(db.get(), records) == 0;
}

bool SyncReferences::removeTracking(HVServices::IRecordList* records) {
  bool result = false;
  for (std::int64_t i = 0; records && i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    SyncLibrary::CursorPtr cursor;
    // A record without a key or without tracking is skipped, and the rest of the list still gets
    // its turn.
    if (records->GetRecordKey(i, key.Out()) != 0 || !key ||
        !m_library.ReferenceItems(key->c_str(), cursor))
      continue;
    SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& tracked) {
      result = tracked->Remove() == 0;
      return true;
    });
  }
  return result;
}
