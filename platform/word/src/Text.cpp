/*
 * Converts document text between UTF-8 and UTF-16, decodes base64 and packs 16-bit units into
 * bytes and back, with no state kept between calls.
 */
#include "platform/word/src/Text.h"

#include <cstdint>

#include "pf/TextConversion.h"

namespace pf::word::detail {

std::u16string toUtf16(std::string_view s) {
  return pf::utf8ToUtf16Replacing(s);
}

std::string toUtf8(std::u16string_view s) {
  return pf::utf16ToUtf8Replacing(s);
}

std::string base64Decode(std::string_view in) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=')
      break;
    else
      continue;
    // Only the low bits of acc that bits counts are still pending. For "TWE=" the values 19 and 22
    // give 12 bits, so 0x4D goes out and 4 remain; the value 4 makes them 10, 0x61 goes out, and
    // the last 2 are dropped.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string unitsToBytes(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::u16string bytesToUnits(std::string_view bytes) {
  std::u16string out;
  out.reserve((bytes.size() + 1) / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char16_t lo = static_cast<unsigned char>(bytes[i]);
    // An odd last byte becomes a unit with a zero high half: 41 00 42 gives 0x0041, 0x0042.
    char16_t hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    out.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  return out;
}

}  // namespace pf::word::detail
