#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

class CStyledString;

namespace Refloom {

// One record while a batch edit holds it: its type and its stored fields.
class IEditableRecord {
 public:
  virtual HVServices::ReferenceTypeID GetReferenceType() noexcept = 0;
  virtual void SetReferenceType(HVServices::ReferenceTypeID type) noexcept = 0;
  // An absent field reads as empty (false).
  virtual bool GetField(HVServices::FieldID id, CStyledString& value) noexcept = 0;
  // Empty text removes the field; ids that are not stored are ignored.
  virtual void SetField(HVServices::FieldID id, const CStyledString& value) noexcept = 0;
  // The ids of the fields that hold text, ascending; the count of them. Fills
  // at most capacity ids.
  virtual std::int32_t GetFieldIds(HVServices::FieldID* ids, std::int32_t capacity) noexcept = 0;

 protected:
  ~IEditableRecord() = default;
};

// The caller's side of a batch edit (extension 102, EditRecords): called once
// per record of the list, in list order.
class IRecordEditor : public Ovalith::IBase {
 public:
  enum : std::int32_t { kLeave = 0, kWrite = 1, kCancel = -1 };
  // kWrite stores the record as edited, kLeave passes it over, kCancel ends
  // the batch with nothing changed.
  virtual std::int32_t EditRecord(std::int64_t index, IEditableRecord* record) noexcept = 0;
};

}  // namespace Refloom
