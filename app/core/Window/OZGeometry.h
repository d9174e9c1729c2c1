#pragma once

#include "pf/ui/Geometry.h"

// Geometry of the PDF viewer's annotations (rectangles y-up, origin and size).
class OZGeometry {
 public:
  static pf::Point constrainPointInRect(pf::Point p, const pf::Rect& r);
  // r cut to at most b's size, then moved inside b.
  static pf::Rect constrainRect(pf::Rect r, const pf::Rect& b);
  // r1 with each edge moved into r2's range: no overlap gives a zero width or height at
  // r2's nearest edge, never an empty rectangle at the origin.
  static pf::Rect intersectionRect(const pf::Rect& r1, const pf::Rect& r2);
  // Whether p lies within the tolerance of the line through a and b, inside their box
  // grown by the tolerance.
  static bool pointNearLine(pf::Point p, pf::Point a, pf::Point b, double tolerance);
};
