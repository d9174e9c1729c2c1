#pragma once

#include <cstdint>

#include "pf/ole/SafeArray.h"
#include "pf/ole/Types.h"
#include "pf/ole/Unknown.h"

namespace pf::ole {

// An automation value: a 16-bit type code and the value it names. A variant
// owns its string, array or object reference unless VT_BYREF is set.
struct Variant {
  VarType vt = VT_EMPTY;
  std::uint16_t reserved1 = 0;
  std::uint16_t reserved2 = 0;
  std::uint16_t reserved3 = 0;
  union {
    std::int64_t i8 = 0;
    std::uint64_t ui8;
    std::int32_t i4;
    std::uint32_t ui4;
    std::int16_t i2;
    std::uint16_t ui2;
    std::int8_t i1;
    std::uint8_t ui1;
    float r4;
    double r8;
    std::int16_t boolean;  // VARIANT_TRUE or VARIANT_FALSE
    HResult error;
    std::int64_t currency;  // ten-thousandths
    double date;
    BSTR bstr;
    Unknown* unknown;  // VT_UNKNOWN and VT_DISPATCH
    SafeArray* array;
    void* byref;
  };

  static void init(Variant* v);
  // Frees what the variant owns and leaves it VT_EMPTY.
  [[nodiscard]] static HResult clear(Variant* v);
  // Clears dest, then copies source deeply; on failure dest is VT_EMPTY.
  [[nodiscard]] static HResult copy(Variant* dest, const Variant* source);
  // Converts source to type into dest (which may be source). Numbers, booleans,
  // currency, dates, strings and empty convert among themselves; anything else
  // gives DISP_E_TYPEMISMATCH, a value out of range DISP_E_OVERFLOW.
  [[nodiscard]] static HResult changeType(Variant* dest, const Variant* source, std::uint16_t flags,
                                          VarType type);
};

}  // namespace pf::ole
