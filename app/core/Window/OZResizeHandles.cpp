/*
 * Finds and draws the eight handles of a rectangle, at its corners and the middles of its edges.
 * Hit testing and drawing each list the same centres from the same rectangle and s, so the two
 * lists must be changed together for a click to land on what is drawn. No state is kept.
 */
#include "app/core/Window/OZResizeHandles.h"

#include <cmath>

#include "app/core/Window/OZColorExtensions.h"

namespace {

bool handleSquareContains(pf::Point centre, double s, pf::Point p) {
  return std::abs(p.x - centre.x) <= s && std::abs(p.y - centre.y) <= s;
}

}  // namespace

int OZResizeHandles::resizeHandleForPointFromRect(pf::Point p, const pf::Rect& r, double s) {
  // Every handle square lies inside the rectangle grown by s, so a point outside it needs no
  // further test.
  if (p.x < r.minX() - s || p.x > r.maxX() + s || p.y < r.minY() - s || p.y > r.maxY() + s)
    return kNone;
  const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
  struct Handle {
    pf::Point centre;
    int code;
  };
  // Corners first, so that they win where squares overlap.
  const Handle handles[] = {
      {{x + w, y}, kMaxX | kMinY}, {{x + w, y + h}, kMaxX | kMaxY}, {{x, y}, kMinX | kMinY},
      {{x, y + h}, kMinX | kMaxY}, {{x + w, y + h / 2}, kMaxX},     {{x + w / 2, y}, kMinY},
      {{x + w / 2, y + h}, kMaxY}, {{x, y + h / 2}, kMinX},
  };
  // The first match wins. For a rectangle 6 wide at the origin with s = 4, the point (3, 0) is the
  // middle of the lower edge but also within 4 of the corner (6, 0), so the answer is kMaxX |
  // kMinY, 6.
  for (const Handle& handle : handles)
    if (handleSquareContains(handle.centre, s, p)) return handle.code;
  return kNone;
}

void OZResizeHandles::drawResizeHandle(pf::GraphicsContext& g, pf::Point centre, double s,
                                       bool active) {
  const pf::Rect circle(centre.x - 0.875 * s, centre.y - 0.875 * s, 1.75 * s, 1.75 * s);
  g.fillOval(circle, active ? OZColorExtensions::selectionHighlightInteriorColor()
                            : OZColorExtensions::disabledSelectionHighlightInteriorColor());
  g.strokeOval(circle, 0.25 * s,
               active ? OZColorExtensions::selectionHighlightColor()
                      : OZColorExtensions::disabledSelectionHighlightColor());
}

void OZResizeHandles::drawResizeHandles(pf::GraphicsContext& g, const pf::Rect& r, double s,
                                        bool active) {
  const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
  // Corners come last and so are painted over the edge middles where they overlap, in keeping with
  // the hit test, which prefers them.
  const pf::Point centres[] = {{x, y + h / 2},     {x + w / 2, y + h}, {x + w / 2, y},
                               {x + w, y + h / 2}, {x, y + h},         {x, y},
                               {x + w, y + h},     {x + w, y}};
  for (pf::Point c : centres)
    drawResizeHandle(g, c, s, active);
}
