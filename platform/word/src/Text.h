#pragma once

#include <string>
#include <string_view>

namespace pf::word::detail {

// Lenient conversions for document text: a malformed sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Skips characters outside the alphabet (line breaks in stored data), unlike pf::base64Decode,
// so that a damaged field keeps what can be read of it.
std::string base64Decode(std::string_view text);

// Field.Data as bytes and back: two bytes per 16-bit unit, low byte first.
std::string unitsToBytes(std::u16string_view units);
std::u16string bytesToUnits(std::string_view bytes);

}  // namespace pf::word::detail
