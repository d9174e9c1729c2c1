/*
 * Declares the object that writes records or their ids to a byte sink and reads them back as new
 * records, found records or citation text.
 */
#pragma once

#include "Refloom/IDatabaseScrap.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class CDatabaseService;
class CReferenceTypeService;

// Extension 131: records to and from the clipboard's bytes, with their files.
class CDatabaseScrap : public CEngineObject<Refloom::IDatabaseScrap> {
 public:
  // Stores both services by reference without owning them, so they must outlive this object.
  CDatabaseScrap(CDatabaseService& service, CReferenceTypeService& types)
      : m_service(service), m_types(types) {}

  // Its content is what InsertRecords and RecordsText read.
  HVServices::HVResult SerializeRecords(HVServices::IRecordList* records,
                                        Refloom::IDatabaseScrapSink* sink,
                                        HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult InsertRecords(Refloom::IDatabaseScrapSink* sink,
                                     HVServices::IDatabase* database,
                                     HVServices::IProgress* progress,
                                     HVServices::IRecordList** inserted) noexcept override;
  // Its content is for ResolveRecordIds and carries no record data, so it is of use only with the
  // library the records belong to.
  HVServices::HVResult WriteRecordIds(HVServices::IRecordList* records,
                                      Refloom::IDatabaseScrapSink* sink) noexcept override;
  HVServices::HVResult ResolveRecordIds(Refloom::IDatabaseScrapSink* sink,
                                        HVServices::IDatabase* database,
                                        HVServices::IRecordList** records) noexcept override;
  HVServices::HVResult RecordsText(Refloom::IDatabaseScrapSink* sink,
                                   HVServices::IWideString** text) noexcept override;

 private:
  // Turns the handle in a record list's entry into the open library.
  CDatabaseService& m_service;
  // Consulted only when serializing, to put the name of the reference type beside its number.
  CReferenceTypeService& m_types;
};

}  // namespace ozcore
