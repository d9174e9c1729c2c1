#include "engine/src/services/library/CRecordParser.h"

#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CParsedRecord.h"
#include "engine/src/storage/RecordXml.h"

namespace ozcore {

using HVServices::HVResult;

namespace {

HVResult giveOut(CParsedRecord* made, Refloom::IParsedRecord** record) {
  made->AddRef();
  *record = made;
  return HVServices::kNoError;
}

}  // namespace

HVResult CRecordParser::ParseRecord(const char* text, Refloom::IParsedRecord** record) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!record) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record out.");
    *record = nullptr;
    if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record text.");
    OZ::Store::RecordData data;
    if (HVResult rc = CEngineCall::Result(OZ::Store::RecordXml::read(text, data))) return rc;
    return giveOut(CParsedRecord::Create(nullptr, std::move(data), true), record);
  });
}

HVResult CRecordParser::Open(const char* key, Refloom::IParsedRecord** record,
                             const std::vector<OZ::Store::FieldId>* fields) {
  if (!record) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record out.");
  *record = nullptr;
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
    auto* db = dynamic_cast<CDatabase*>(database);
    if (!db) {
      if (record) *record = nullptr;
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
    }
    // The key must name a record of that library (or of its trash).
    OZ::Store::RecNo recno = 0;
    if (HVResult rc = db->NumberOf(key, recno)) {
      if (record) *record = nullptr;
      return rc;
    }
    return Open(key, record);
  });
}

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
    if (record) *record = nullptr;
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
    Ovalith::CBasePtr<HVServices::IString> key;
    if (HVResult rc = list->GetRecordKey(index, key.Out())) return rc;
    return Open(key->c_str(), record);
  });
}

HVResult CRecordParser::ParseRecordFieldsAt(HVServices::IRecordList* list, std::int64_t index,
                                            const HVServices::FieldID* fields, std::int32_t count,
                                            Refloom::IParsedRecord** record) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (record) *record = nullptr;
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
    if (count < 0 || (count > 0 && !fields))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No fields.");
    // The derived fields (the number, the foreign key) come with every record.
    std::vector<OZ::Store::FieldId> stored;
    stored.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
      if (OZ::Store::Fields::isStored(fields[i])) stored.push_back(fields[i]);
    Ovalith::CBasePtr<HVServices::IString> key;
    if (HVResult rc = list->GetRecordKey(index, key.Out())) return rc;
    return Open(key->c_str(), record, &stored);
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
    if (HVResult rc = db->Store(lib)) return rc;
    // New records belong to the library itself, never to its trash.
    CDatabase* library = db->Session().LibraryView();
    return giveOut(CParsedRecord::Create(library ? library : db, OZ::Store::RecordData{}, true),
                   record);
  });
}

}  // namespace ozcore
