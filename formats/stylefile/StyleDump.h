#pragma once

#include <string>

#include "formats/stylefile/BibStyleRec.h"

namespace Ovalith {

// Every member of a style as text, one "path: value" line each, in UTF-8, in the order of
// the file and named as in the tables of StyleLayout.h. Styled text is
// shown with the marks of StyleMarkup.h; templates as template text with the generic
// field names; invisible characters as \t, \r, \n and \u{XXXX}.
std::string DumpStyle(const BibStyleRec& style);

}  // namespace Ovalith
