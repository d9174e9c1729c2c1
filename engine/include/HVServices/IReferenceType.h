#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IFieldList;
class IReferenceTypeTable;
class IString;

// Extension 101: the reference types and the named field lists.
class IReferenceType : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult Reserved4() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult Reserved5() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult Reserved6() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult Reserved7() noexcept { return 23004; }
  // The label (UTF-8) of a field of a named list.
  [[nodiscard]] virtual HVResult GetListFieldName(IFieldList* list, FieldID field,
                                                  IString** name) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved9() noexcept { return 23004; }
  // The first field id of a named list; 0 when it is empty.
  [[nodiscard]] virtual HVResult GetFirstListField(IFieldList* list, FieldID* field) noexcept = 0;
  // The next field id; 0 after the last.
  [[nodiscard]] virtual HVResult GetNextListField(IFieldList* list, FieldID field,
                                                  FieldID* next) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved12() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult Reserved13() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult Reserved14() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult Reserved15() noexcept { return 23004; }
  // The current table, which also holds the named field lists.
  [[nodiscard]] virtual HVResult GetReferenceTypeTable(IReferenceTypeTable** table) noexcept = 0;
};

}  // namespace HVServices
