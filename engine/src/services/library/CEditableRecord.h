#pragma once

#include "Refloom/IRecordEditor.h"
#include "engine/src/storage/RecordData.h"

namespace ozcore {

// A record of a batch edit as the caller's editor sees it: reads and writes go
// to the record's data, which the batch then stores.
class CEditableRecord final : public Refloom::IEditableRecord {
 public:
  explicit CEditableRecord(OZ::Store::RecordData& record) : m_record(record) {}

  HVServices::ReferenceTypeID GetReferenceType() noexcept override;
  void SetReferenceType(HVServices::ReferenceTypeID type) noexcept override;
  bool GetField(HVServices::FieldID id, CStyledString& value) noexcept override;
  void SetField(HVServices::FieldID id, const CStyledString& value) noexcept override;
  std::int32_t GetFieldIds(HVServices::FieldID* ids, std::int32_t capacity) noexcept override;

  bool Failed() const { return m_failed; }

 private:
  OZ::Store::RecordData& m_record;
  bool m_failed = false;
};

}  // namespace ozcore
