#pragma once

#include <cstdint>

#include "foundation/Common/CStyledString.h"

namespace OZ::Format {

// One piece of formatted output: a citation group, a note, a bibliography entry or a
// category heading. A carriage return inside the text ends a paragraph.
struct FormattedItem {
  enum class Kind { kCitation, kFootnote, kBibliographyEntry, kHeading };

  Kind kind = Kind::kBibliographyEntry;
  CStyledString text;
  bool hangingIndent = false;  // the entry's paragraphs hang (a vertical tab leads them)
  std::int32_t alignment = 0;  // headings: 0 natural, 1 centred
};

}  // namespace OZ::Format
