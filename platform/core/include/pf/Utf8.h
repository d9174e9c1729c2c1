#pragma once

#include <string>

namespace pf {

// Appends one character as UTF-8. A value that is not a Unicode scalar value (a surrogate,
// or above U+10FFFF) is written as U+FFFD, so the result is always valid UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace pf
