/*
 * Decodes and encodes single characters of UTF-8 and UTF-16 for the conversion loops. The decoders
 * report a character, the units it used and whether it was valid; malformed input gives U+FFFD
 * with length 1, so a caller that advances by the length moves forward. The encoders append to a
 * string and put U+FFFD in place of values that are not Unicode scalars.
 */
#pragma once

// The coding steps behind pf/Utf8.h, pf/Utf16.h and pf/TextConversion.h, inline so that the
// conversion loops keep them inline (the exported functions may be interposed).

#include <cstdint>
#include <string>
#include <string_view>

#include "pf/Unicode.h"

namespace pf::detail {

// Needs i < s.size(). `min` is the smallest value that needs the sequence's length, and is used at
// the end to refuse longer forms than necessary.
inline DecodedCharacter decodeUtf8At(std::string_view s, std::size_t i) {
  constexpr DecodedCharacter kBad{kReplacementCharacter, 1, false};
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t n;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return kBad;
  }
  // Written as a subtraction so that a large i cannot overflow i + n.
  if (s.size() - i < n) return kBad;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return kBad;
    c = (c << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF: C0 80 decodes to 0, below its
  // minimum of 0x80, and ED A0 80 decodes to the surrogate D800.
  if (c < min || !isUnicodeScalar(c)) return kBad;
  return {c, n, true};
}

inline DecodedCharacter decodeUtf16At(std::u16string_view u, std::size_t i) {
  const char16_t c = u[i];
  if (!isSurrogate(c)) return {c, 1, true};
  // The bounds test must come before u[i + 1] is read; a lead surrogate at the very end is
  // invalid.
  if (isLeadSurrogate(c) && i + 1 < u.size() && isTrailSurrogate(u[i + 1]))
    return {surrogatePairValue(c, u[i + 1]), 2, true};
  return {kReplacementCharacter, 1, false};
}

inline void encodeUtf8(std::string& out, char32_t c) {
  if (!isUnicodeScalar(c)) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

inline void encodeUtf16(std::u16string& out, char32_t c) {
  if (!isUnicodeScalar(c)) c = kReplacementCharacter;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // The remaining 20 bits are split in two tens. U+1F600 becomes F600, whose upper bits 3D give
    // D83D and lower bits 200 give DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// A wide character's value, whatever the signedness of wchar_t.
inline char32_t wideValue(wchar_t c) {
  // A negative wchar_t turns into a value far above U+10FFFF, which the scalar checks then reject.
  return static_cast<char32_t>(static_cast<std::uint32_t>(c));
}

}  // namespace pf::detail
