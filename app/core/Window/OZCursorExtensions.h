#pragma once

#include "pf/Ref.h"
#include "pf/ui/Cursor.h"

// The PDF notes' cursors: one per note tool (the note hanging below an arrow, tip as hot
// spot) and the two diagonal resize cursors (hot spot at their centre). Each is made at
// first request from its registered image and kept; before the images are made, a cursor
// has no image.
class OZCursorExtensions {
 public:
  static pf::Ref<pf::Cursor> textNoteCursor();
  static pf::Ref<pf::Cursor> anchoredNoteCursor();
  static pf::Ref<pf::Cursor> circleNoteCursor();
  static pf::Ref<pf::Cursor> squareNoteCursor();
  static pf::Ref<pf::Cursor> highlightNoteCursor();
  static pf::Ref<pf::Cursor> underlineNoteCursor();
  static pf::Ref<pf::Cursor> strikeOutNoteCursor();
  static pf::Ref<pf::Cursor> lineNoteCursor();
  static pf::Ref<pf::Cursor> inkNoteCursor();
  static pf::Ref<pf::Cursor> resizeDiagonal45Cursor();
  static pf::Ref<pf::Cursor> resizeDiagonal135Cursor();
};
