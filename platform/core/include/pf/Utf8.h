#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pf/Unicode.h"

namespace pf {

// Reads the UTF-8 sequence at bytes[at] (at < bytes.size()). Not a character: a byte that
// starts no sequence (a stray continuation byte, C0, C1, F5 to FF), a sequence cut short by the
// end or by a byte that does not continue it, an overlong form, an encoded surrogate and a value
// above U+10FFFF. U+0000 is a character; callers that hand text to C interfaces refuse it.
DecodedCharacter decodeUtf8(std::string_view bytes, std::size_t at);
bool isValidUtf8(std::string_view bytes);

// Appends one character as UTF-8. A value that is not a Unicode scalar value (a surrogate,
// or above U+10FFFF) is written as U+FFFD, so the result is always valid UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace pf
