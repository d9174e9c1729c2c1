/*
 * Splits a code point into UTF-16 units and appends each as its own RTF escape.
 */
#include "foundation/Common/RtfUnicode.h"

#include <charconv>
#include <cstddef>

namespace Common {

namespace {

void AppendUnit(std::string& out, unsigned long unit) {
  // RTF takes a signed 16-bit number: 0xFFFD is written as -3.
  const long signedUnit =
      unit >= 0x8000 ? static_cast<long>(unit) - 65536 : static_cast<long>(unit);
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, signedUnit).ptr;
  out += "\\u";
  out.append(digits, static_cast<std::size_t>(end - digits));
  out += "\\'3f";
}

}  // namespace

void AppendRtfUnicode(std::string& out, char32_t c) {
  auto code = static_cast<unsigned long>(c);
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code > 0xFFFF) {
    // For U+1F600 the subtraction leaves 0xF600, whose high bits give 0xD83D and low ten bits
    // 0xDE00, written as -10179 and -8704.
    AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
    AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    AppendUnit(out, code);
  }
}

}  // namespace Common
