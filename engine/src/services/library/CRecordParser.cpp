/*
 * Turns record text, record keys and list positions into parsed record objects. The calls for one
 * library record end in Open, which goes from key to database, to record number, to store, and
 * then reads either the whole record or chosen fields. The batch call takes its own path: it
 * groups the wanted records by library, so that each group needs one read. Text and new records
 * skip the store read and are built straight from their data. Results leave through out parameters
 * with one reference that belongs to the caller.
 */
#include "engine/src/services/library/CRecordParser.h"

#include <algorithm>
#include <optional>

#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CParsedRecord.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/storage/RecordXml.h"

namespace ozcore {

using HVServices::HVResult;

namespace {

// Shared last step of the single-record calls. It writes through `record` without a test, so
// callers must have refused a null out pointer before they get here.
HVResult giveOut(CParsedRecord* made, Refloom::IParsedRecord** record) {
  // This is the reference the caller will own and must release.
  made->AddRef();
  *record = made;
  return HVServices::kNoError;
}

// The named fields the store holds; the derived ones (the number, the foreign key) come
// with every record.
std::vector<OZ::Store::FieldId> storedOf(const HVServices::FieldID* fields, std::int32_t count) {
  // The count must not be negative: it is cast to an unsigned size, and -1 would ask for an
  // enormous reservation. Callers check it first.
  std::vector<OZ::Store::FieldId> stored;
  stored.reserve(static_cast<std::size_t>(count));
  // Order and duplicates are kept. Three fields of which the second is derived give a list of two,
  // the first and the third.
  for (std::int32_t i = 0; i < count; ++i)
    if (OZ::Store::Fields::isStored(fields[i])) stored.push_back(fields[i]);
  return stored;
}

}  // namespace

HVResult CRecordParser::ParseRecord(const char* text, Refloom::IParsedRecord** record) noexcept {
  // The method is noexcept, so an exception leaving it would end the program; the body therefore
  // runs inside Run, as in the other interface methods below.
  return CEngineCall::Run([&]() -> HVResult {
    // The out pointer is tested and cleared before the input is looked at, so a later failure
    // leaves the caller with null and not a stale pointer.
    if (!record) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record out.");
    *record = nullptr;
    if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record text.");
    OZ::Store::RecordData data;
    // A result that tests true is an error code; kNoError tests false. The early returns in this
    // file rely on that.
    if (HVResult rc = CEngineCall::Result(OZ::Store::RecordXml::read(text, data))) return rc;
    // Text belongs to no library, hence the null database. The last argument is true here and in
    // NewRecord, and false for a full record read from a library.
    return giveOut(CParsedRecord::Create(nullptr, std::move(data), true), record);
  });
}

// Has neither a Run wrapper nor noexcept, and it builds strings and vectors that may throw. A
// noexcept caller should wrap it as the methods here do.
HVResult CRecordParser::Open(const char* key, Refloom::IParsedRecord** record,
                             const std::vector<OZ::Store::FieldId>* fields) {
  if (!record) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record out.");
  *record = nullptr;
  // A null key skips the lookup and falls into the same error as a key whose library is not open;
  // the message then shows "(none)".
  CDatabase* db = key ? m_service.DatabaseForKey(key) : nullptr;
  if (!db)
    return CEngineCall::Fail(
        HVServices::kErrNoProperty,
        std::string("No open library holds the record ") + (key ? key : "(none)") + ".");
  OZ::Store::RecNo recno = 0;
  if (HVResult rc = db->NumberOf(key, recno)) return rc;
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = db->Store(lib)) return rc;
  OZ::Store::RecordData data;
  // The pointer decides, not the number of fields. A null pointer reads the whole record, while a
  // pointer to an empty vector still takes the partial path and asks for no stored fields.
  if (fields) {
    if (HVResult rc = CEngineCall::Result(lib->records().readFields(recno, *fields, data)))
      return rc;
    return giveOut(CParsedRecord::CreatePart(db, std::move(data)), record);
  }
  if (HVResult rc = CEngineCall::Result(lib->records().read(recno, data))) return rc;
  return giveOut(CParsedRecord::Create(db, std::move(data), false), record);
}

HVResult CRecordParser::OpenRecord(HVServices::IDatabase* database, const char* key,
                                   Refloom::IParsedRecord** record) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // The cast gives null both for a null pointer and for an IDatabase that is not the engine's
    // own class, so both end in the same error.
    auto* db = dynamic_cast<CDatabase*>(database);
    if (!db) {
      // Open would clear the out pointer, but it is not reached on this path, so it is cleared
      // here if there is one.
      if (record) *record = nullptr;
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
    }
    // The key must name a record of that library (or of its trash).
    OZ::Store::RecNo recno = 0;
    // The number itself is not used afterwards; the lookup serves as the membership test. Open
    // then finds the database and the number again from the key.
    if (HVResult rc = db->NumberOf(key, recno)) {
      if (record) *record = nullptr;
      return rc;
    }
    return Open(key, record);
  });
}

// Because the list is never looked at, a null list is accepted and the key need not be in the
// list.
HVResult CRecordParser::ParseListRecord(HVServices::IRecordList* list, const char* key,
                                        Refloom::IParsedRecord** record) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    (void)list;  // keys name their library themselves
    return Open(key, record);
  });
}

HVResult CRecordParser::ParseRecordAt(HVServices::IRecordList* list, std::int64_t index,
                                      Refloom::IParsedRecord** record) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // A null out pointer is tolerated at this point, since Open refuses it later with its own
    // error.
    if (record) *record = nullptr;
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
    Ovalith::CBasePtr<HVServices::IString> key;
    // The index goes to the list unchecked, and whatever error the list reports is returned as it
    // is.
    if (HVResult rc = list->GetRecordKey(index, key.Out())) return rc;
    // The smart pointer must stay in scope through this call, because Open works on the characters
    // of the string it holds.
    return Open(key->c_str(), record);
  });
}

HVResult CRecordParser::ParseRecordFieldsAt(HVServices::IRecordList* list, std::int64_t index,
                                            const HVServices::FieldID* fields, std::int32_t count,
                                            Refloom::IParsedRecord** record) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (record) *record = nullptr;
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
    // A null array is fine when the count is 0; the record is then read with no stored fields
    // chosen.
    if (count < 0 || (count > 0 && !fields))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No fields.");
    // Open borrows this vector by pointer, so it has to live until Open returns.
    std::vector<OZ::Store::FieldId> stored = storedOf(fields, count);
    Ovalith::CBasePtr<HVServices::IString> key;
    if (HVResult rc = list->GetRecordKey(index, key.Out())) return rc;
    return Open(key->c_str(), record, &stored);
  });
}

// Fills records[i] for indexes[i]. An entry that can't be resolved stays null and the call still
// succeeds, but a failed read of one library fails the whole call and gives out nothing.
HVResult CRecordParser::ParseRecordsFieldsAt(HVServices::IRecordList* list,
                                             const std::int64_t* indexes, std::int32_t indexCount,
                                             const HVServices::FieldID* fields,
                                             std::int32_t fieldCount,
                                             Refloom::IParsedRecord** records) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Must come before the clearing loop, which writes through `records`. With no indexes both
    // arrays may be null, though the list is still required.
    if (indexCount < 0 || (indexCount > 0 && (!indexes || !records)))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No indexes or no records out.");
    // All slots are cleared before the remaining checks, so every later return leaves each slot
    // either null or holding a finished record.
    for (std::int32_t i = 0; i < indexCount; ++i)
      records[i] = nullptr;
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
    if (fieldCount < 0 || (fieldCount > 0 && !fields))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No fields.");
    const std::vector<OZ::Store::FieldId> stored = storedOf(fields, fieldCount);
    // The records of each library (the library and its trash share one) read together.
    struct Wanted {
      // `at` and `recnos` run in parallel: at[k] is the position in the caller's arrays of the
      // record numbered recnos[k]. With indexes {7, 3, 9}, where 7 and 9 lie in library A and 3 in
      // library B, A gets at {0, 2} and B gets at {1}.
      OZ::Store::Library* store = nullptr;
      CDatabase* db = nullptr;
      std::vector<std::int32_t> at;
      std::vector<OZ::Store::RecNo> recnos;
    };
    std::vector<Wanted> wanted;
    // The engine's own list hands over record references directly, which saves making and parsing
    // a key string per record. For other implementations the cast gives null and the key route is
    // used.
    auto* native = dynamic_cast<CRecordList*>(list);
    const std::int64_t count = list->GetCount();
    for (std::int32_t i = 0; i < indexCount; ++i) {
      const std::int64_t index = indexes[i];
      // This also guards the unchecked cast to an unsigned size below. In a list of 5, the indexes
      // -1 and 5 are both skipped and their slots stay null.
      if (index < 0 || index >= count) continue;
      OZ::Store::RecordRef ref;
      if (native) {
        ref = native->List().at(static_cast<std::size_t>(index));
      } else {
        Ovalith::CBasePtr<HVServices::IString> key;
        // The order matters: the call must succeed and the key must be set before its characters
        // are parsed.
        if (list->GetRecordKey(index, key.Out()) || !key ||
            !OZ::Store::RecordList::parseKey(key->c_str(), ref))
          continue;
      }
      CDatabase* db = m_service.DatabaseForHandle(ref.db);
      OZ::Store::Library* store = nullptr;
      // A record whose database is not found, or whose store can't be had, is skipped without
      // failing the others.
      if (!db || db->Store(store)) continue;
      // Store and database must both match. The records are later created with the group's db, so
      // two databases over one store may not be merged into one group.
      auto it = std::find_if(wanted.begin(), wanted.end(),
                             [&](const Wanted& w) { return w.store == store && w.db == db; });
      if (it == wanted.end()) it = wanted.insert(wanted.end(), Wanted{store, db, {}, {}});
      // Push to both vectors or to neither, or the numbers no longer line up with their positions.
      // An index given twice is not merged; each occurrence gets its own entry.
      it->at.push_back(i);
      it->recnos.push_back(ref.recno);
    }
    // Holds the finished records while reading goes on. An early return releases them through the
    // smart pointers; on success Detach passes their references to the caller.
    std::vector<Ovalith::CBasePtr<CParsedRecord>> made(static_cast<std::size_t>(indexCount));
    // Reused for each group. The loop below takes read[k] as the answer to recnos[k], so
    // readFieldsOf must leave its results in the order asked, with an empty optional for a record
    // it has no data for.
    std::vector<std::optional<OZ::Store::RecordData>> read;
    for (Wanted& w : wanted) {
      if (HVResult rc =
              CEngineCall::Result(w.store->records().readFieldsOf(w.recnos, stored, read)))
        return rc;
      for (std::size_t k = 0; k < read.size(); ++k)
        if (read[k])
          made[static_cast<std::size_t>(w.at[k])] =
              CParsedRecord::CreatePart(w.db, std::move(*read[k]));
    }
    // Given out only once every library was read: a failure gives out none.
    for (std::size_t i = 0; i < made.size(); ++i)
      records[i] = made[i].Detach();
    // Success does not mean that every slot is filled; callers must test each record for null.
    return HVServices::kNoError;
  });
}

HVResult CRecordParser::NewRecord(HVServices::IDatabase* database,
                                  Refloom::IParsedRecord** record) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!record) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record out.");
    *record = nullptr;
    auto* db = dynamic_cast<CDatabase*>(database);
    if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
    OZ::Store::Library* lib = nullptr;
    // The store is fetched for its result code alone, so that a database without a reachable store
    // fails here. Nothing is written to it.
    if (HVResult rc = db->Store(lib)) return rc;
    // New records belong to the library itself, never to its trash.
    CDatabase* library = db->Session().LibraryView();
    // Falls back to the given database when the session has no library view. The record starts
    // with empty data.
    return giveOut(CParsedRecord::Create(library ? library : db, OZ::Store::RecordData{}, true),
                   record);
  });
}

}  // namespace ozcore
