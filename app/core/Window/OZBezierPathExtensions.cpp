/*
 * Builds rectangles rounded on one side and answers questions about existing paths. Both rounded
 * shapes limit their radius through usableRadius and fall back to a plain rectangle when nothing
 * is left to round. nonEmptyBounds gives flat paths an area, using
 * associatedPointForElementAtIndex to find where each element ends.
 */
#include "app/core/Window/OZBezierPathExtensions.h"

#include <algorithm>

namespace {

// Two corners share the height but only one lies along the width, so the limits are half the
// height and the full width. A 10 by 8 rectangle with radius 6 gets min(6, 10, 4) = 4.
double usableRadius(const pf::Rect& r, double radius) {
  return std::min({radius, r.width(), r.height() / 2});
}

}  // namespace

pf::Ref<pf::BezierPath> OZBezierPathExtensions::leftRoundedRect(const pf::Rect& rect,
                                                                double radius) {
  const double r = usableRadius(rect, radius);
  if (r <= 0) return pf::BezierPath::pathWithRect(rect);
  const double x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
  auto path = pf::make<pf::BezierPath>();
  path->moveToPoint(pf::Point{x + w, y});
  path->lineToPoint(pf::Point{x + w, y + h});
  // This arc starts on the edge at y + h and the next ends on the edge at y, so closePath only has
  // to draw that last edge back to the start.
  path->appendArc(pf::Point{x + r, y + h - r}, r, 90, 180);
  path->appendArc(pf::Point{x + r, y + r}, r, 180, 270);
  path->closePath();
  return path;
}

pf::Ref<pf::BezierPath> OZBezierPathExtensions::rightRoundedRect(const pf::Rect& rect,
                                                                 double radius) {
  const double r = usableRadius(rect, radius);
  if (r <= 0) return pf::BezierPath::pathWithRect(rect);
  const double x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
  auto path = pf::make<pf::BezierPath>();
  path->moveToPoint(pf::Point{x, y + h});
  path->lineToPoint(pf::Point{x, y});
  path->appendArc(pf::Point{x + w - r, y + r}, r, 270, 360);
  path->appendArc(pf::Point{x + w - r, y + h - r}, r, 0, 90);
  path->closePath();
  return path;
}

std::vector<double> OZBezierPathExtensions::dashPattern(const pf::BezierPath& path) {
  return path.lineDash();
}

void OZBezierPathExtensions::setDashPattern(pf::BezierPath& path,
                                            const std::vector<double>& lengths) {
  path.setLineDash(lengths, 0);
}

pf::Point OZBezierPathExtensions::associatedPointForElementAtIndex(const pf::BezierPath& path,
                                                                   long index) {
  const pf::BezierPath::Element& e = path.elementAtIndex(index);
  // A curve stores its two control points first and its end point last.
  if (e.type == pf::BezierPath::ElementType::CurveTo) return e.points[2];
  if (!e.points.empty()) return e.points[0];
  // A close ends where its subpath began.
  for (long i = index - 1; i >= 0; --i)
    if (path.elementAtIndex(i).type == pf::BezierPath::ElementType::MoveTo)
      return path.elementAtIndex(i).points[0];
  return pf::Point{};
}

pf::Rect OZBezierPathExtensions::nonEmptyBounds(const pf::BezierPath& path) {
  const pf::Rect bounds = path.bounds();
  // An empty path returns here too, so element 0 exists below.
  if (!bounds.isEmpty() || path.isEmpty()) return bounds;
  pf::Point lo = associatedPointForElementAtIndex(path, 0), hi = lo;
  for (long i = 1; i < path.elementCount(); ++i) {
    const pf::Point p = associatedPointForElementAtIndex(path, i);
    lo = pf::Point{std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = pf::Point{std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  // The margin of 0.1 on each side keeps both dimensions above zero: a line from (0, 5) to (10, 5)
  // gives origin (-0.1, 4.9) and size 10.2 by 0.2.
  return pf::Rect(lo.x - 0.1, lo.y - 0.1, hi.x - lo.x + 0.2, hi.y - lo.y + 0.2);
}
