/*
 * Converts text among UTF-8, UTF-16 and wide strings, and reads Windows-1252 bytes into UTF-8.
 * Most conversions run through one pipeline: walk decodes the input into characters, and convert
 * appends each one to the output in its own encoding. The strict wrapper turns the first malformed
 * unit into nullopt, while the replacing wrapper puts U+FFFD in its place and carries on.
 * Windows-1252 input skips the walk and goes through a 256-entry table built on first use.
 */
#include "pf/TextConversion.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <type_traits>

#include "pf/Utf16.h"
#include "pf/Utf8.h"
#include "platform/core/src/UnicodeCoding.h"

namespace pf {

namespace {

// Walks the characters of UTF-8, UTF-16 or wide text. `emit` gets each character; a unit that
// is none gives U+FFFD when replacing, else ends the walk with false.
template <typename Emit>
bool walk(std::string_view utf8, bool replacing, Emit emit) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {  // runs of ASCII are by far the common case
      emit(static_cast<char32_t>(b));
      ++i;
      continue;
    }
    // An invalid result already carries U+FFFD and length 1, so the same emit and advance serve
    // both cases. A truncated E2 82 at the end therefore gives two replacement characters, one a
    // byte.
    const DecodedCharacter d = detail::decodeUtf8At(utf8, i);
    if (!d.valid && !replacing) return false;
    emit(d.c);
    i += d.length;
  }
  return true;
}

template <typename Emit>
bool walk(std::u16string_view units, bool replacing, Emit emit) {
  for (std::size_t i = 0; i < units.size();) {
    // A lone surrogate uses up one unit, so the unit after it is still decoded on its own: D800
    // 0041 gives U+FFFD and then "A".
    const DecodedCharacter d = detail::decodeUtf16At(units, i);
    if (!d.valid && !replacing) return false;
    emit(d.c);
    i += d.length;
  }
  return true;
}

// Takes each wchar_t as a whole character. Surrogates are not paired here, so a pair stored in
// wide text gives two U+FFFD, or fails the strict walk.
template <typename Emit>
bool walk(std::wstring_view wide, bool replacing, Emit emit) {
  for (wchar_t w : wide) {
    const char32_t c = detail::wideValue(w);
    if (!isUnicodeScalar(c) && !replacing) return false;
    emit(isUnicodeScalar(c) ? c : kReplacementCharacter);
  }
  return true;
}

// Appends to `out` without clearing it. On a false return `out` still holds the characters before
// the bad unit, which is why strict discards it.
template <typename Out, typename In>
bool convert(In in, bool replacing, Out& out) {
  // One output unit per input unit is only a first estimate: a wide U+20AC needs three bytes of
  // UTF-8, and the string then grows as usual.
  out.reserve(out.size() + in.size());
  return walk(in, replacing, [&](char32_t c) {
    if constexpr (std::is_same_v<Out, std::string>)
      detail::encodeUtf8(out, c);
    else if constexpr (std::is_same_v<Out, std::u16string>)
      detail::encodeUtf16(out, c);
    else
      out.push_back(static_cast<wchar_t>(c));
  });
}

template <typename Out, typename In>
std::optional<Out> strict(In in) {
  Out out;
  if (!convert(in, false, out)) return std::nullopt;
  return out;
}

template <typename Out, typename In>
Out replacing(In in) {
  Out out;
  // The result can be ignored, since walk returns false only when it is not replacing.
  convert(in, true, out);
  return out;
}

// The code page's characters, read once from ICU's converter: the one table behind both this
// and pf::String's Windows Latin 1 encoding.
const std::array<char32_t, 256>& cp1252Table() {
  // A function-local static, so the table is filled once even when several threads ask for it
  // first.
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    // Start from Latin 1, where a byte equals its character. Only 0x80 to 0x9F are looked up
    // below, and an entry whose lookup fails keeps this value.
    for (std::size_t b = 0; b < t.size(); ++b)
      t[b] = static_cast<char32_t>(b);
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUConverterPointer conv(ucnv_open("windows-1252", &status));
    if (U_FAILURE(status)) return t;  // no ICU data: the bytes as Latin 1, still lossless
    for (std::size_t b = 0x80; b < 0xA0; ++b) {
      const char in = static_cast<char>(b);
      UChar out[2];
      // ICU calls return at once when handed a failure status, so it is cleared for every byte;
      // otherwise one failure would stop all later lookups.
      status = U_ZERO_ERROR;
      const int32_t n = ucnv_toUChars(conv.getAlias(), out, 2, &in, 1, &status);
      ucnv_reset(conv.getAlias());
      if (U_SUCCESS(status) && n == 1) t[b] = out[0];
    }
    return t;
  }();
  return table;
}

}  // namespace

std::optional<std::wstring> utf8ToWide(std::string_view utf8) {
  return strict<std::wstring>(utf8);
}

std::wstring utf8ToWideReplacing(std::string_view utf8) {
  return replacing<std::wstring>(utf8);
}

// Clears `out` first because convert appends. A caller can pass the same string again and again to
// reuse its buffer.
void utf8ToWideReplacing(std::string_view utf8, std::wstring& out) {
  out.clear();
  convert(utf8, true, out);
}

std::optional<std::string> wideToUtf8(std::wstring_view wide) {
  return strict<std::string>(wide);
}

std::string wideToUtf8Replacing(std::wstring_view wide) {
  return replacing<std::string>(wide);
}

void appendUtf8Replacing(std::string& out, std::wstring_view wide) {
  // Written through a pointer into room for the longest encoding: large imports encode
  // every field this way, and a push_back a byte was most of their cost.
  const std::size_t at = out.size();
  // Four bytes is the longest UTF-8 form of one character, so `p` cannot run past the end. The
  // final resize cuts off what was not used.
  out.resize(at + wide.size() * 4);
  char* p = out.data() + at;
  for (wchar_t w : wide) {
    char32_t c = detail::wideValue(w);
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    // The replacement is made before the length is chosen, so U+FFFD takes the three-byte branch
    // below like any other character of its range.
    if (!isUnicodeScalar(c)) c = kReplacementCharacter;
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

// Valid input is copied whole; only input that fails the check pays for decoding and encoding
// again.
std::string utf8Replacing(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return replacing<std::string>(bytes);
}

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8) {
  return strict<std::u16string>(utf8);
}

std::u16string utf8ToUtf16Replacing(std::string_view utf8) {
  return replacing<std::u16string>(utf8);
}

std::optional<std::string> utf16ToUtf8(std::u16string_view units) {
  return strict<std::string>(units);
}

std::string utf16ToUtf8Replacing(std::u16string_view units) {
  return replacing<std::string>(units);
}

std::optional<std::wstring> utf16ToWide(std::u16string_view units) {
  return strict<std::wstring>(units);
}

std::wstring utf16ToWideReplacing(std::u16string_view units) {
  return replacing<std::wstring>(units);
}

std::optional<std::u16string> wideToUtf16(std::wstring_view wide) {
  return strict<std::u16string>(wide);
}

// Goes through appendUtf16 rather than the walk and convert pair that the other replacing
// conversions use.
std::u16string wideToUtf16Replacing(std::wstring_view wide) {
  std::u16string out;
  appendUtf16(out, wide);
  return out;
}

char32_t cp1252Character(unsigned char byte) {
  return cp1252Table()[byte];
}

// Cannot fail, as every byte has a table entry. Bytes from 0x80 up grow to two or three bytes, for
// which the extra quarter is reserved; a string with many of them reallocates.
std::string cp1252ToUtf8(std::string_view bytes) {
  const auto& table = cp1252Table();
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char b : bytes)
    detail::encodeUtf8(out, table[static_cast<unsigned char>(b)]);
  return out;
}

// The choice is made for the input as a whole. A lone E9 is not valid UTF-8, so it is read as
// U+00E9 and comes out as C3 A9; one such byte also makes any well-formed sequences beside it be
// read byte by byte.
std::string utf8OrCp1252ToUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return cp1252ToUtf8(bytes);
}

}  // namespace pf
