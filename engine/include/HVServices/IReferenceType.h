#pragma once

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IReferenceTypeInfo;
class IReferenceTypeTable;
class IString;
class IWideString;

// Extension 101: the reference types and the named field lists.
class IReferenceType : public Ovalith::IBase {
 public:
  // The shipped table's name of a type; non-zero when it has no such type.
  [[nodiscard]] virtual HVResult GetDefaultTypeName(ReferenceTypeID type,
                                                    IWideString** name) noexcept = 0;
  // The shipped table's label of a field in a type: empty when that type does not use
  // the field; non-zero when there is no such type or field.
  [[nodiscard]] virtual HVResult GetDefaultFieldLabel(ReferenceTypeID type, FieldID field,
                                                      IWideString** label) noexcept = 0;
  // Renames a type in the current table (UTF-8); saved only by SaveTable.
  [[nodiscard]] virtual HVResult SetTypeName(ReferenceTypeID type, const char* name) noexcept = 0;
  // Relabels a field of a type (UTF-8): a new label adds the field to the type, an empty
  // one takes it out. Saved only by SaveTable.
  [[nodiscard]] virtual HVResult SetFieldLabel(ReferenceTypeID type, FieldID field,
                                               const char* label) noexcept = 0;
  // The same field walk as the entry's own, over a type or a named list: the
  // label (UTF-8) of one of its fields.
  [[nodiscard]] virtual HVResult GetListFieldName(IReferenceTypeInfo* entry, FieldID field,
                                                  IString** name) noexcept = 0;
  // Replaces the current table by the one in a file (a path, UTF-8), or by the user's
  // stored table again (null). On failure the current table stays.
  [[nodiscard]] virtual HVResult LoadTable(const char* path) noexcept = 0;
  // Its first field id; 0 when it has none.
  [[nodiscard]] virtual HVResult GetFirstListField(IReferenceTypeInfo* entry,
                                                   FieldID* field) noexcept = 0;
  // The next field id; 0 after the last.
  [[nodiscard]] virtual HVResult GetNextListField(IReferenceTypeInfo* entry, FieldID field,
                                                  FieldID* next) noexcept = 0;
  // Writes the current table to the user's store (null) or exports it to a file (a path,
  // UTF-8), replacing the file in one step.
  [[nodiscard]] virtual HVResult SaveTable(const char* path) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved13() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved14() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved15() noexcept { return kErrNotImplemented; }
  // The current table, with its named field lists.
  [[nodiscard]] virtual HVResult GetReferenceTypeTable(IReferenceTypeTable** table) noexcept = 0;
};

}  // namespace HVServices
