/*
 * Offers UTF-16 decoding and appending on top of the shared coding routines, and tells whether an
 * index falls inside a surrogate pair.
 */
#include "pf/Utf16.h"

#include "platform/core/src/UnicodeCoding.h"

namespace pf {

DecodedCharacter decodeUtf16(std::u16string_view units, std::size_t at) {
  return detail::decodeUtf16At(units, at);
}

bool splitsSurrogatePair(std::u16string_view units, std::size_t index) {
  // Index 0 and the end of the text never split a pair.
  return index > 0 && index < units.size() && isTrailSurrogate(units[index]) &&
         isLeadSurrogate(units[index - 1]);
}

void appendUtf16(std::u16string& out, char32_t c) {
  detail::encodeUtf16(out, c);
}

void appendUtf16(std::u16string& out, std::wstring_view text) {
  out.reserve(out.size() + text.size());
  for (wchar_t c : text)
    detail::encodeUtf16(out, detail::wideValue(c));
}

}  // namespace pf
