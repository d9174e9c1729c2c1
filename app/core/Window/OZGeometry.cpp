/*
 * Clamps points and rectangles to a bounding rectangle one axis at a time, and hit-tests a line
 * without a square root.
 */
#include "app/core/Window/OZGeometry.h"

#include <algorithm>

pf::Point OZGeometry::constrainPointInRect(pf::Point p, const pf::Rect& r) {
  p.x = p.x < r.minX() ? r.minX() : (p.x > r.maxX() ? r.maxX() : p.x);
  p.y = p.y < r.minY() ? r.minY() : (p.y > r.maxY() ? r.maxY() : p.y);
  return p;
}

pf::Rect OZGeometry::constrainRect(pf::Rect r, const pf::Rect& b) {
  // The size is cut first, so moving one edge inside b cannot push the opposite edge out.
  r.size.width = std::min(r.width(), b.width());
  r.size.height = std::min(r.height(), b.height());
  if (r.minX() < b.minX())
    r.origin.x = b.minX();
  else if (r.maxX() > b.maxX())
    r.origin.x = b.maxX() - r.width();
  if (r.minY() < b.minY())
    r.origin.y = b.minY();
  else if (r.maxY() > b.maxY())
    r.origin.y = b.maxY() - r.height();
  return r;
}

pf::Rect OZGeometry::intersectionRect(const pf::Rect& r1, const pf::Rect& r2) {
  // std::clamp needs a lower bound no greater than the upper, so r2 must not have a negative size.
  // With r1 spanning 0 to 5 and r2 10 to 20, both x values become 10 and the width 0.
  double x0 = std::clamp(r1.minX(), r2.minX(), r2.maxX());
  double x1 = std::clamp(r1.maxX(), r2.minX(), r2.maxX());
  double y0 = std::clamp(r1.minY(), r2.minY(), r2.maxY());
  double y1 = std::clamp(r1.maxY(), r2.minY(), r2.maxY());
  return pf::Rect(x0, y0, x1 - x0, y1 - y0);
}

bool OZGeometry::pointNearLine(pf::Point p, pf::Point a, pf::Point b, double t) {
  if (p.x < std::min(a.x, b.x) - t || p.x > std::max(a.x, b.x) + t ||
      p.y < std::min(a.y, b.y) - t || p.y > std::max(a.y, b.y) + t)
    return false;
  double dx = b.x - a.x, dy = b.y - a.y;
  // The cross product is p's distance from the line times the length of a–b, so both sides are
  // compared squared. For a (0,0), b (10,0), p (5,1) and t 2, 100 < 400 is a hit. When a equals b
  // both sides are 0 and the strict comparison gives false.
  double cross = (p.x - a.x) * dy - (p.y - a.y) * dx;
  return cross * cross < t * t * (dx * dx + dy * dy);
}
