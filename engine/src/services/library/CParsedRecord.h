#pragma once

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "engine/src/storage/RecordData.h"

namespace ozcore {

class CDatabase;

// A record as the record parser hands it out: a copy of a library record, a
// new record of a library, or a record read from record text. Edits stay in
// the copy until Save; a saved new record becomes that library record, so a
// second Save changes it rather than adding another.
class CParsedRecord : public Ovalith::CBaseObject<Refloom::IParsedRecord> {
 public:
  // `database` may be null (a record read from text, which cannot be saved).
  static CParsedRecord* Create(CDatabase* database, OZ::Store::RecordData record, bool isNew);
  // A library record of which only some fields were read: it reads as that record with
  // the other fields empty, and refuses to be saved.
  static CParsedRecord* CreatePart(CDatabase* database, OZ::Store::RecordData record);

  HVServices::HVResult SetReferenceType(HVServices::ReferenceTypeID type) noexcept override;
  HVServices::HVResult GetDates(std::int64_t* added, std::int64_t* modified) noexcept override;
  HVServices::HVResult GetFieldText(HVServices::FieldID field,
                                    HVServices::IWideString** text) noexcept override;
  HVServices::HVResult Save(std::uint8_t updateTerms, HVServices::IString** key) noexcept override;
  HVServices::HVResult GetField(HVServices::FieldID field,
                                HVServices::IFormatServiceCallback* callback) noexcept override;
  HVServices::HVResult BeginField(HVServices::FieldID field) noexcept override;
  HVServices::HVResult AddFieldText(
      HVServices::FieldID field, const wchar_t* text,
      const HVServices::IFormatServiceCallback::TextAttributes& attributes) noexcept override;
  HVServices::HVResult EndField(HVServices::FieldID field) noexcept override;
  HVServices::HVResult GetFieldTerms(HVServices::FieldID field, std::int32_t flags,
                                     HVServices::IWideStringList** terms) noexcept override;

  const OZ::Store::RecordData& Record() const { return m_record; }

 private:
  CParsedRecord(CDatabase* database, OZ::Store::RecordData record, bool isNew, bool part = false);
  // The value of any readable field, derived ones included; false for an id
  // that names no field.
  bool ValueOf(HVServices::FieldID field, OZ::Store::StyledText& out) const;

  Ovalith::CBasePtr<CDatabase> m_database;
  OZ::Store::RecordData m_record;
  // The record as it was read: a save writes only what differs from it.
  OZ::Store::RecordData m_base;
  bool m_isNew;
  bool m_part;
  HVServices::FieldID m_openField = 0;
  OZ::Store::StyledText m_pending;
};

}  // namespace ozcore
