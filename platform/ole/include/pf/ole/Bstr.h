#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pf/ole/Types.h"

namespace pf::ole {

// Length-prefixed UTF-16 strings. A BSTR points just past a 32-bit byte count
// and is followed by a 16-bit terminator; null stands for the empty text.
// Allocation failures return null (or false).
class Bstr {
 public:
  Bstr() = delete;

  // Null in, null out.
  [[nodiscard]] static BSTR alloc(const char16_t* text);
  // length characters of text; null text gives zero-filled characters.
  [[nodiscard]] static BSTR allocLen(const char16_t* text, std::uint32_t length);
  // byteLength bytes, which may be odd; null bytes gives zero-filled bytes.
  [[nodiscard]] static BSTR allocByteLen(const char* bytes, std::uint32_t byteLength);
  // Replaces *b by a new string of length characters; false leaves *b as it was.
  [[nodiscard]] static bool reallocLen(BSTR* b, const char16_t* text, std::uint32_t length);
  static void free(BSTR b);

  static std::uint32_t length(BSTR b);      // characters (byte length / 2)
  static std::uint32_t byteLength(BSTR b);  // as allocated

  // UTF-32 ⇄ BSTR. Characters outside Unicode become U+FFFD; an unpaired
  // surrogate passes through as itself.
  [[nodiscard]] static BSTR fromWide(std::wstring_view text);
  static std::wstring toWide(BSTR b);
};

}  // namespace pf::ole
