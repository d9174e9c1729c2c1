#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pf/String.h"
#include "pf/pdf/Page.h"

namespace pf::pdf {

// Text folded for a search with the platform's options (case, diacritics, width): each
// character of the original becomes its folded form, and every unit of the result knows
// the original characters it came from. Line ends fold to spaces, so that a phrase is found
// across a line break.
FoldedText foldText(const String& text, unsigned options);

}  // namespace pf::pdf
