/*
 * Declares the engine object that makes parsed records, either from plain text, from a database,
 * or from a key or list position. The interface methods report errors as HVResult and return the
 * record through an out parameter. Open is the shared path for records named by a key and is
 * public, so other engine code can use it without a list or database at hand.
 */
#pragma once

#include <vector>

#include "Refloom/IRecordParser.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/storage/FieldIds.h"

namespace ozcore {

class CDatabase;
class CDatabaseService;

// Extension 100: parsed records of library records, of new records and of record text.
class CRecordParser : public CEngineObject<Refloom::IRecordParser> {
 public:
  // The service is borrowed and must outlive the parser.
  explicit CRecordParser(CDatabaseService& service) : m_service(service) {}

  HVServices::HVResult ParseRecord(const char* text,
                                   Refloom::IParsedRecord** record) noexcept override;
  // Fails if the key does not name a record of the given database, even when another open library
  // holds it.
  HVServices::HVResult OpenRecord(HVServices::IDatabase* database, const char* key,
                                  Refloom::IParsedRecord** record) noexcept override;
  HVServices::HVResult ParseListRecord(HVServices::IRecordList* list, const char* key,
                                       Refloom::IParsedRecord** record) noexcept override;
  HVServices::HVResult ParseRecordAt(HVServices::IRecordList* list, std::int64_t index,
                                     Refloom::IParsedRecord** record) noexcept override;
  HVServices::HVResult NewRecord(HVServices::IDatabase* database,
                                 Refloom::IParsedRecord** record) noexcept override;
  // Derived fields in `fields` are left out of the read, so naming them is harmless.
  HVServices::HVResult ParseRecordFieldsAt(HVServices::IRecordList* list, std::int64_t index,
                                           const HVServices::FieldID* fields, std::int32_t count,
                                           Refloom::IParsedRecord** record) noexcept override;
  // `records` must have room for indexCount pointers. Slots answer the indexes one to one, with
  // null for those that gave no record.
  HVServices::HVResult ParseRecordsFieldsAt(HVServices::IRecordList* list,
                                            const std::int64_t* indexes, std::int32_t indexCount,
                                            const HVServices::FieldID* fields,
                                            std::int32_t fieldCount,
                                            Refloom::IParsedRecord** records) noexcept override;

  // The parsed record of a library record that a key names; with `fields`, only those of
  // its fields are read.
  HVServices::HVResult Open(const char* key, Refloom::IParsedRecord** record,
                            const std::vector<OZ::Store::FieldId>* fields = nullptr);

 private:
  // Used to find the open database that a key or a database handle belongs to.
  CDatabaseService& m_service;
};

}  // namespace ozcore
