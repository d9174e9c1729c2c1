#pragma once

#include "pf/ui/Geometry.h"
#include "pf/ui/GraphicsContext.h"

// The resize handles of a selected PDF note. A handle code is a bit set over the edges of
// a rectangle (y grows upwards); a corner combines its two edges.
class OZResizeHandles {
 public:
  enum Edge : int { kNone = 0, kMinX = 1, kMinY = 2, kMaxX = 4, kMaxY = 8 };

  // The handle under p: squares of side 2s round the corners, then the edge middles;
  // 0 outside the rectangle grown by s or away from every handle.
  static int resizeHandleForPointFromRect(pf::Point p, const pf::Rect& r, double s);
  // A circle of diameter 1.75 s round the centre, line width 0.25 s, in the selection
  // colours (grey when inactive).
  static void drawResizeHandle(pf::GraphicsContext& g, pf::Point centre, double s, bool active);
  // The eight handles of a rectangle.
  static void drawResizeHandles(pf::GraphicsContext& g, const pf::Rect& r, double s, bool active);
};
