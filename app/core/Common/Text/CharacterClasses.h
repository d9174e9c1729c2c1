#pragma once

#include <cstdint>

namespace Ovalith {

// Character classes of the text utilities, from the Unicode character
// properties (characters above U+FFFF are classified by their own code point).

// U+0022, U+0027, U+2018, U+201C.
bool IsOpenQuote(wchar_t c);
// U+0022, U+0027, U+2019, U+201D.
bool IsCloseQuote(wchar_t c);
// U+2019 and U+0027: the characters that join the parts of a contraction.
bool IsContractor(wchar_t c);
// Space separators (Zs).
bool IsWhite(wchar_t c);
// Letters (Lu Ll Lt Lm Lo), numbers (Nd Nl No) and U+00A0 no-break space.
bool IsLetter(const wchar_t* text, std::int64_t index);

}  // namespace Ovalith
