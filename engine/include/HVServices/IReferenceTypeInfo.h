#pragma once

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IString;

// An entry of the type table: a reference type or a named field list. A type
// without fields, or whose name starts with ".", is hidden.
class IReferenceTypeInfo : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult GetName(IString** name) noexcept = 0;  // UTF-8
  [[nodiscard]] virtual HVResult GetID(ReferenceTypeID* id) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved6() noexcept { return kErrNotImplemented; }
  // The field's label (UTF-8); non-zero when the entry does not have the field.
  [[nodiscard]] virtual HVResult GetFieldLabel(FieldID field, IString** label) noexcept = 0;
  // The first field id; 0 when the entry has no fields (a type not in use).
  [[nodiscard]] virtual HVResult GetFirstField(FieldID* field) noexcept = 0;
  // The next field id; 0 after the last.
  [[nodiscard]] virtual HVResult GetNextField(FieldID field, FieldID* next) noexcept = 0;
};

}  // namespace HVServices
