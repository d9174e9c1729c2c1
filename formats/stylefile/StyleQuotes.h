#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Common/CStyledString.h"

namespace Ovalith {

// Backquotes mark literal text in template text. A template item keeps its prefix and
// suffix without them and their 1-based positions (counted in the text before any
// removal) apart. HideQuotes removes at most the last four, in ascending order of
// position; earlier ones stay in the text as characters. ShowQuotes puts them back.
void HideQuotes(CStyledString& text, std::vector<std::uint16_t>& positions);
// Positions that do not fit the text (0, or past its end) are passed over.
void ShowQuotes(CStyledString& text, const std::vector<std::uint16_t>& positions);
// Which characters of a text kept without its quotes stood between a pair of hidden
// backquotes (literal text); an unpaired last backquote quotes the rest of the text.
std::vector<bool> QuotedCharacters(std::size_t length, const std::vector<std::uint16_t>& positions);

}  // namespace Ovalith
