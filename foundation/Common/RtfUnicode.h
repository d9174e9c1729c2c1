#pragma once

#include <string>

namespace Common {

// Appends a character past ASCII as RTF's "\uN\'3f": N is the signed 16-bit unit (a
// character beyond U+FFFF goes as its two surrogates, each with its own fallback), and the
// "?" that readers without Unicode show is a hex escape, which ends the number and which
// readers that skip the fallback a word at a time skip alone, not the text after it.
void AppendRtfUnicode(std::string& out, char32_t c);

}  // namespace Common
