#pragma once

#include <bitset>

#include "Refloom/IRecordEditor.h"
#include "engine/src/storage/RecordData.h"

namespace OZ::Store {
class RecordTable;
}

namespace ozcore {

// A record of a batch edit as the caller's editor sees it: reads and writes go
// to the record's data, which the batch then stores.
class CEditableRecord final : public Refloom::IEditableRecord {
 public:
  explicit CEditableRecord(OZ::Store::RecordData& record) : m_record(record) {}
  // Over a record read with only some of its fields (RecordTable::readAhead):
  // each other field is read from `table` when the editor first asks for it,
  // into `record` and, as it was, into `before`. A batch that touches one
  // field of each record so reads and compares that field alone.
  CEditableRecord(OZ::Store::RecordData& record, OZ::Store::RecordData& before,
                  OZ::Store::RecordTable& table)
      : m_record(record), m_before(&before), m_table(&table) {}

  HVServices::ReferenceTypeID GetReferenceType() noexcept override;
  void SetReferenceType(HVServices::ReferenceTypeID type) noexcept override;
  bool GetField(HVServices::FieldID id, CStyledString& value) noexcept override;
  void SetField(HVServices::FieldID id, const CStyledString& value) noexcept override;
  std::int32_t GetFieldIds(HVServices::FieldID* ids, std::int32_t capacity) noexcept override;

  bool Failed() const { return m_failed; }
  // The fields the record was read with, in both `record` and `before`.
  void SetLoaded(const std::bitset<OZ::Store::Fields::kStoredCount>& slots) { m_loaded |= slots; }
  // The fields read so far (those it was read with among them).
  const std::bitset<OZ::Store::Fields::kStoredCount>& Loaded() const { return m_loaded; }

 private:
  // Reads a field (or all of them) the editor has not seen yet; false when
  // the read failed.
  bool Load(HVServices::FieldID id);
  bool LoadAll();

  OZ::Store::RecordData& m_record;
  OZ::Store::RecordData* m_before = nullptr;
  OZ::Store::RecordTable* m_table = nullptr;
  std::bitset<OZ::Store::Fields::kStoredCount> m_loaded;
  bool m_allLoaded = false;
  bool m_failed = false;
};

}  // namespace ozcore
