/*
 * Allocates, measures and converts length-prefixed UTF-16 strings. The allocating functions all
 * end in Allocate, which stores the byte count in front of the text and returns a pointer just
 * past it; Header steps back to that count for measuring and freeing. A BSTR must therefore come
 * from here and be released with Bstr::free, not with std::free directly.
 */
#include "pf/ole/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "pf/Utf16.h"

namespace pf::ole {

namespace {

// Requires a non-null pointer that Allocate returned.
std::uint32_t* Header(BSTR b) {
  return reinterpret_cast<std::uint32_t*>(b) - 1;
}

// The prefix, the bytes and a 16-bit terminator (two zero bytes after an odd count too).
BSTR Allocate(std::uint32_t byteLength) {
  // Six bytes need 4 + 6 + 2 = 12. Five bytes need 11, and the extra byte added at calloc makes
  // that 12 too.
  const std::size_t total = sizeof(std::uint32_t) + std::size_t{byteLength} + 2;
  if (byteLength > std::numeric_limits<std::uint32_t>::max() - 8) return nullptr;
  auto* block = static_cast<unsigned char*>(std::calloc(1, total + (byteLength & 1)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &byteLength, sizeof byteLength);
  return reinterpret_cast<BSTR>(block + sizeof(std::uint32_t));
}

}  // namespace

BSTR Bstr::alloc(const char16_t* text) {
  if (text == nullptr) return nullptr;
  return allocLen(text, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text)));
}

BSTR Bstr::allocLen(const char16_t* text, std::uint32_t length) {
  // Checked before doubling, because length * 2 is computed in 32 bits: 0x80000000 characters
  // would wrap to 0 bytes.
  if (length > std::numeric_limits<std::uint32_t>::max() / 2 - 8) return nullptr;
  BSTR b = Allocate(length * 2);
  if (b != nullptr && text != nullptr) std::memcpy(b, text, std::size_t{length} * 2);
  return b;
}

BSTR Bstr::allocByteLen(const char* bytes, std::uint32_t byteLength) {
  BSTR b = Allocate(byteLength);
  if (b != nullptr && bytes != nullptr) std::memcpy(b, bytes, byteLength);
  return b;
}

bool Bstr::reallocLen(BSTR* b, const char16_t* text, std::uint32_t length) {
  if (b == nullptr) return false;
  // Allocates and copies before freeing, so text may point into the old string and a failure
  // leaves it intact.
  BSTR fresh = allocLen(text, length);
  if (fresh == nullptr) return false;
  free(*b);
  *b = fresh;
  return true;
}

void Bstr::free(BSTR b) {
  if (b != nullptr) std::free(Header(b));
}

std::uint32_t Bstr::length(BSTR b) {
  return byteLength(b) / 2;
}

std::uint32_t Bstr::byteLength(BSTR b) {
  return b == nullptr ? 0 : *Header(b);
}

BSTR Bstr::fromWide(std::wstring_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (const wchar_t wc : text) {
    const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(wc));
    if (isSurrogate(c))
      units += static_cast<char16_t>(c);
    else
      appendUtf16(units, c);
  }
  // Counts UTF-16 units, not characters, since a surrogate pair takes two; the bound also makes
  // the narrowing to 32 bits lossless.
  if (units.size() > std::numeric_limits<std::uint32_t>::max() / 4) return nullptr;
  return allocLen(units.data(), static_cast<std::uint32_t>(units.size()));
}

std::wstring Bstr::toWide(BSTR b) {
  const std::u16string_view units(b == nullptr ? u"" : b, length(b));
  std::wstring out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size();) {
    const DecodedCharacter d = decodeUtf16(units, i);
    // An invalid sequence keeps its raw unit, so an unpaired surrogate survives the trip in both
    // directions.
    out += static_cast<wchar_t>(d.valid ? d.c : units[i]);
    i += d.length;
  }
  return out;
}

}  // namespace pf::ole
