#pragma once

#include <vector>

#include "pf/Ref.h"
#include "pf/ui/Image.h"
#include "pf/ui/LayoutManager.h"

// A layout manager that draws marks over tabs, line ends, spaces and no-break spaces, so
// that what a template holds between its fields can be seen. The marks are parts of the
// picture "InvisibleChars".
class MoVisibleLayoutManager : public pf::LayoutManager {
 public:
  MoVisibleLayoutManager();

  // Where the picture's marks are, in points from its top left.
  static inline const pf::Rect tabRect{7, 0, 6, 6};
  static inline const pf::Rect returnRect{1, 0, 7, 6};
  static inline const pf::Rect spaceRect{14, 2, 1, 1};
  static inline const pf::Rect noBreakSpaceRect{16, 1, 4, 4};

  // The glyphs as the platform draws them, then the marks.
  void drawGlyphsForGlyphRange_atPoint(pf::Range glyphRange, pf::Point origin) override;
  // The marks of the range's invisible characters, at the glyph rectangles the layout
  // reports (the origin is not added: the drawing is in the container's coordinates).
  void drawInvisibleGlyphsForGlyphRange_atPoint(pf::Range glyphRange, pf::Point origin);

  // One mark: the part of the picture and where it goes.
  struct Mark {
    pf::Rect source;
    pf::Rect rect;
  };
  std::vector<Mark> invisibleMarksForGlyphRange(pf::Range glyphRange) const;

  pf::Ref<pf::Image> invisibles;
};
