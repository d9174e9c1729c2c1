#pragma once

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IReferenceTypeInfo;
class IReferenceTypeTable;
class IString;

// Extension 101: the reference types and the named field lists.
class IReferenceType : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult Reserved4() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved5() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved6() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved7() noexcept { return kErrNotImplemented; }
  // The same field walk as the entry's own, over a type or a named list: the
  // label (UTF-8) of one of its fields.
  [[nodiscard]] virtual HVResult GetListFieldName(IReferenceTypeInfo* entry, FieldID field,
                                                  IString** name) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved9() noexcept { return kErrNotImplemented; }
  // Its first field id; 0 when it has none.
  [[nodiscard]] virtual HVResult GetFirstListField(IReferenceTypeInfo* entry,
                                                   FieldID* field) noexcept = 0;
  // The next field id; 0 after the last.
  [[nodiscard]] virtual HVResult GetNextListField(IReferenceTypeInfo* entry, FieldID field,
                                                  FieldID* next) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved12() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved13() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved14() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved15() noexcept { return kErrNotImplemented; }
  // The current table, with its named field lists.
  [[nodiscard]] virtual HVResult GetReferenceTypeTable(IReferenceTypeTable** table) noexcept = 0;
};

}  // namespace HVServices
