#pragma once

#include <string_view>

#include "formats/wt/FormatResult.h"

namespace WT {

// Reads the online library's format response (root "manuscript": formatted
// citations with their record XML, and bibliography entries with their
// indents; styles as tables of runs by start offset and font id) into the
// result's citations and reference list, appending. True when the text was
// well-formed to its end.
bool LoadXML(std::string_view text, FormatResult& result);

}  // namespace WT
