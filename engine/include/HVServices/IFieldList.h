#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IString;

// A named list of fields ("Find Duplicates Fields", "Sort", "Generic", ...).
// A position is a field id; position 0 ends the walk.
class IFieldList : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult GetFirstPosition(FieldID* position) noexcept = 0;
  [[nodiscard]] virtual HVResult GetNextPosition(FieldID position, FieldID* next) noexcept = 0;
  // The field's label (UTF-8).
  [[nodiscard]] virtual HVResult GetItemAt(FieldID position, IString** label) noexcept = 0;
};

}  // namespace HVServices
