#pragma once

#include <string>
#include <string_view>

namespace pf {

// Appends characters as UTF-16 (a surrogate pair above U+FFFF). A value that is not a
// Unicode scalar value (a surrogate, or above U+10FFFF) is written as U+FFFD, so the
// result is always well-formed UTF-16.
void appendUtf16(std::u16string& out, char32_t c);
void appendUtf16(std::u16string& out, std::wstring_view text);

}  // namespace pf
