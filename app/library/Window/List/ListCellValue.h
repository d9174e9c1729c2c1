#pragma once

#include "app/references/Window/List/OZRecordListCells.h"
#include "pf/Value.h"

// What the reference list's table is given for a text cell: its text, or, with search hits
// to mark, the text as an attributed string whose hits have the term-highlight background
// and the selected-text colour, for the display to draw.
class ListCellValue {
 public:
  static pf::Value of(const OZListCell& cell);
};
