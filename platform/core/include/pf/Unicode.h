#pragma once

#include <cstddef>

namespace pf {

// Written in place of what is not a character, under the replacing rule of the conversions.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// A Unicode scalar value: at most U+10FFFF and not a surrogate. Only these have a UTF-8 form.
constexpr bool isUnicodeScalar(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

constexpr bool isLeadSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool isTrailSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}
// The character a lead and a trail surrogate stand for together.
constexpr char32_t surrogatePairValue(char32_t lead, char32_t trail) {
  return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
}

// One character read from encoded text and the number of code units it took. What is not a
// character gives valid false, c U+FFFD and length 1: a caller that replaces writes one
// U+FFFD per bad unit and goes on; one that refuses stops there.
struct DecodedCharacter {
  char32_t c;
  std::size_t length;
  bool valid;
};

}  // namespace pf
