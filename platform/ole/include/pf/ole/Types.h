/*
 * Defines the numeric vocabulary shared by the strings, arrays and variants of this library: type
 * codes, the two boolean values, result codes and an interface identifier. The numbers are those
 * of Windows OLE Automation, so changing one breaks agreement with peers that exchange them.
 */
#pragma once

#include <cstdint>

// Type codes and result codes of automation values, as the add-in's code and
// its peers use them.
namespace pf::ole {

using VarType = std::uint16_t;
using HResult = std::int32_t;
using BSTR = char16_t*;  // UTF-16 text preceded by its byte length; null is the empty text

inline constexpr VarType VT_EMPTY = 0;
inline constexpr VarType VT_NULL = 1;
inline constexpr VarType VT_I2 = 2;
inline constexpr VarType VT_I4 = 3;
inline constexpr VarType VT_R4 = 4;
inline constexpr VarType VT_R8 = 5;
inline constexpr VarType VT_CY = 6;
inline constexpr VarType VT_DATE = 7;
inline constexpr VarType VT_BSTR = 8;
inline constexpr VarType VT_DISPATCH = 9;
inline constexpr VarType VT_ERROR = 10;
inline constexpr VarType VT_BOOL = 11;
inline constexpr VarType VT_VARIANT = 12;
inline constexpr VarType VT_UNKNOWN = 13;
inline constexpr VarType VT_I1 = 16;
inline constexpr VarType VT_UI1 = 17;
inline constexpr VarType VT_UI2 = 18;
inline constexpr VarType VT_UI4 = 19;
inline constexpr VarType VT_I8 = 20;
inline constexpr VarType VT_UI8 = 21;
inline constexpr VarType VT_INT = 22;
inline constexpr VarType VT_UINT = 23;
// Flags combined with a type code rather than codes of their own: an array of strings is VT_ARRAY
// | VT_BSTR, 0x2008.
inline constexpr VarType VT_ARRAY = 0x2000;
inline constexpr VarType VT_BYREF = 0x4000;
// Selects the plain code without the flags: 0x2008 & 0x0FFF gives 8, VT_BSTR.
inline constexpr VarType VT_TYPEMASK = 0x0FFF;

// True has all 16 bits set, so a bitwise NOT turns it into VARIANT_FALSE and back.
inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;

inline constexpr HResult S_OK = 0;
// A success code: Failed(S_FALSE) is false, so callers that care must compare for it.
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_UNEXPECTED = static_cast<HResult>(0x8000FFFF);
inline constexpr HResult E_POINTER = static_cast<HResult>(0x80004003);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000E);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057);
inline constexpr HResult DISP_E_PARAMNOTFOUND = static_cast<HResult>(0x80020004);
inline constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005);
inline constexpr HResult DISP_E_BADVARTYPE = static_cast<HResult>(0x80020008);
inline constexpr HResult DISP_E_OVERFLOW = static_cast<HResult>(0x8002000A);
inline constexpr HResult DISP_E_BADINDEX = static_cast<HResult>(0x8002000B);
inline constexpr HResult DISP_E_ARRAYISLOCKED = static_cast<HResult>(0x8002000D);

// Failure codes have the top bit set, which makes them negative as signed numbers: 0x80070057 is
// -2147024809.
inline constexpr bool Failed(HResult hr) {
  return hr < 0;
}

// An interface identifier.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace pf::ole
