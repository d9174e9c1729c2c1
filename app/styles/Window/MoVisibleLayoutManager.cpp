/*
 * Draws small picture marks over characters that otherwise leave no trace in the text. Drawing
 * first lets the platform paint the glyphs, then asks invisibleMarksForGlyphRange for pairs of
 * source and target rectangles and paints each from the picture. Working out the marks needs only
 * the layout and no graphics context, so it can be called without drawing.
 */
#include "app/styles/Window/MoVisibleLayoutManager.h"

#include <cmath>
#include <exception>

#include "app/core/Window/OZImageExtensions.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/GraphicsContext.h"

MoVisibleLayoutManager::MoVisibleLayoutManager()
    : invisibles(OZImageExtensions::imageNamed("InvisibleChars")) {}

void MoVisibleLayoutManager::drawGlyphsForGlyphRange_atPoint(pf::Range glyphRange,
                                                             pf::Point origin) {
  pf::LayoutManager::drawGlyphsForGlyphRange_atPoint(glyphRange, origin);
  drawInvisibleGlyphsForGlyphRange_atPoint(glyphRange, origin);
}

std::vector<MoVisibleLayoutManager::Mark> MoVisibleLayoutManager::invisibleMarksForGlyphRange(
    pf::Range glyphRange) const {
  std::vector<Mark> marks;
  const std::u16string& units = attributedString().string().units();
  const double padding = lineFragmentPadding();
  const double width = textContainerWidth();
  auto centredIn = [](double at, double room, double size) {
    // Truncating keeps the shift whole: a 1 point mark in a 4 point space moves by trunc(1.5) = 1.
    // If the mark is larger than the room, the shift is negative and the mark sticks out on both
    // sides.
    return at + std::trunc((room - size) / 2);
  };
  // At the start of the line end's own line fragment.
  auto lineStart = [&](std::size_t glyph) {
    const pf::Rect f = lineFragmentRectForGlyphAtIndex(glyph);
    return pf::Rect(padding, centredIn(f.minY(), f.height(), returnRect.height()),
                    returnRect.width(), returnRect.height());
  };
  // The range may reach past the laid out glyphs, so its end is cut to their number.
  const std::size_t end = std::min(glyphRange.end(), numberOfGlyphs());
  for (std::size_t g = glyphRange.location; g < end; ++g) {
    const std::size_t at = characterIndexForGlyphAtIndex(g);
    if (at >= units.size()) break;
    const char16_t c = units[at];
    if (c == u'\t' || c == u' ' || c == u'\u00A0') {
      const pf::Rect s = c == u'\t' ? tabRect : c == u' ' ? spaceRect : noBreakSpaceRect;
      const pf::Rect r = boundingRectForGlyphRange_inTextContainer(pf::Range{g, 1});
      marks.push_back(
          {s, pf::Rect(centredIn(r.minX(), r.width(), s.width()),
                       centredIn(r.minY(), r.height(), s.height()), s.width(), s.height())});
    } else if (c == u'\n' || c == u'\r') {
      // The mark normally goes after the glyph before the line end. For the first glyph of the
      // range that neighbour lies outside the range, and for glyph 0 there is none and g - 1 would
      // wrap around.
      if (g == glyphRange.location) {
        marks.push_back({returnRect, lineStart(g)});
        continue;
      }
      const pf::Rect p = boundingRectForGlyphRange_inTextContainer(pf::Range{g - 1, 1});
      // No room is left after the previous glyph. With a container 200 wide, padding 5 and a glyph
      // at 190 that is 6 wide, 5 + 190 + 6 = 201 reaches the edge, so the mark moves to the start
      // of the line end's own line.
      if (width <= padding + p.minX() + std::trunc(p.width())) {
        marks.push_back({returnRect, lineStart(g)});
        continue;
      }
      marks.push_back({returnRect, pf::Rect(p.minX() + std::trunc(p.width()),
                                            centredIn(p.minY(), p.height(), returnRect.height()),
                                            returnRect.width(), returnRect.height())});
    }
  }
  return marks;
}

void MoVisibleLayoutManager::drawInvisibleGlyphsForGlyphRange_atPoint(pf::Range glyphRange,
                                                                      pf::Point /*origin*/) {
  pf::GraphicsContext* context = currentContext();
  // If the picture could not be loaded, or nothing is being drawn to, the text simply appears
  // without marks.
  if (!context || !invisibles) return;
  // A failure while marking leaves the text drawn without its marks.
  try {
    for (const Mark& m : invisibleMarksForGlyphRange(glyphRange))
      context->drawImage(invisibles, m.rect, m.source, pf::CompositingOperation::SourceOver, 1.0,
                         true);
  } catch (const std::exception&) {
  }
}
