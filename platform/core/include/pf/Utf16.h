#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pf/Unicode.h"

namespace pf {

// Reads the character at units[at] (at < units.size()): a surrogate pair is one character, an
// unpaired surrogate is none.
DecodedCharacter decodeUtf16(std::u16string_view units, std::size_t at);
// Whether the index falls between the two halves of a surrogate pair, where no range of the
// text may start or end.
bool splitsSurrogatePair(std::u16string_view units, std::size_t index);

// Appends characters as UTF-16 (a surrogate pair above U+FFFF). A value that is not a
// Unicode scalar value (a surrogate, or above U+10FFFF) is written as U+FFFD, so the
// result is always well-formed UTF-16.
void appendUtf16(std::u16string& out, char32_t c);
void appendUtf16(std::u16string& out, std::wstring_view text);

}  // namespace pf
