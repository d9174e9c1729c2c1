#pragma once

#include <string_view>

#include "formats/wt/OZRecord.h"

namespace WT {

// Reads record XML (root "record": field elements, multi-value fields whose
// children become CR-separated lines, containers, "ref-type" and
// "foreign-keys") into the record, without clearing it. True when the text was
// well-formed to its end; fields whose element ended before an error are kept,
// and an unfinished "ref-type" or "key" element is still applied.
bool LoadXML(std::string_view text, OZRecord& record);

}  // namespace WT
