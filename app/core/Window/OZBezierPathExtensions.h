#pragma once

#include <vector>

#include "pf/Ref.h"
#include "pf/ui/BezierPath.h"
#include "pf/ui/Geometry.h"

// Paths of the PDF viewer's annotations and the panes' rounded strips.
class OZBezierPathExtensions {
 public:
  // A closed rectangle whose two left (or right) corners are rounded with the radius, never
  // more than half the height nor the width; a radius of 0 or less gives a plain rectangle.
  static pf::Ref<pf::BezierPath> leftRoundedRect(const pf::Rect& rect, double radius);
  static pf::Ref<pf::BezierPath> rightRoundedRect(const pf::Rect& rect, double radius);

  // The dash lengths the path is stroked with (the phase is not told); empty for none.
  static std::vector<double> dashPattern(const pf::BezierPath& path);
  // Dashes of these lengths from phase 0; no lengths remove the dash.
  static void setDashPattern(pf::BezierPath& path, const std::vector<double>& lengths);

  // Where the element ends: a curve's end point, a move's or a line's point, and for a close
  // the start of the subpath it closes.
  static pf::Point associatedPointForElementAtIndex(const pf::BezierPath& path, long index);
  // The path's bounds; when those are empty but the path has elements, the box around
  // every element's end point grown by 0.1 on each side, so that a straight horizontal or
  // vertical line still has an area to redraw and hit.
  static pf::Rect nonEmptyBounds(const pf::BezierPath& path);
};
