#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IReferenceTypeInfo;

// The current reference-type table. Its entries are the reference types and the
// named field lists ("Find Duplicates Fields", "Sort", "Generic", "Change Text",
// ...): both are walked the same way, field by field.
class IReferenceTypeTable : public Ovalith::IBase {
 public:
  virtual std::int32_t GetCount() noexcept = 0;
  [[nodiscard]] virtual HVResult GetTypeAt(std::int32_t index,
                                           IReferenceTypeInfo** type) noexcept = 0;
  // A named field list, by its name (UTF-8).
  [[nodiscard]] virtual HVResult GetFieldList(const char* name,
                                              IReferenceTypeInfo** list) noexcept = 0;
  // By global id; non-zero when there is none.
  [[nodiscard]] virtual HVResult GetTypeByID(ReferenceTypeID id,
                                             IReferenceTypeInfo** type) noexcept = 0;
  // A reference type or a named field list, by its name (8-bit).
  [[nodiscard]] virtual HVResult GetTypeByName(const char* name,
                                               IReferenceTypeInfo** type) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved9() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved10() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved11() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved12() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved13() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved14() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved15() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved16() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved17() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved18() noexcept { return kErrNotImplemented; }
  // The same lookup as GetTypeByID; callers that pass a type number use it.
  [[nodiscard]] virtual HVResult GetTypeByNumber(ReferenceTypeID id,
                                                 IReferenceTypeInfo** type) noexcept = 0;
};

}  // namespace HVServices
