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
  // Bibliography entries and headings: the caller's category the item belongs to (its
  // index in FormatRequest::categories), or -1.
  std::int32_t category = -1;
  std::int64_t number = 0;  // bibliography entries: the reference's number
};

}  // namespace OZ::Format
