/*
 * Records a path as a list of move, line, curve and close elements and computes its bounding box.
 * Drawing calls append to elements_ and move current_, while subpathStart_ remembers where closing
 * returns to. Arcs are turned into cubic curves on entry, so bounds has only lines and cubics to
 * measure.
 */
#include "pf/ui/BezierPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pf {

namespace {

constexpr double kPi = std::numbers::pi;

Point pointOnCircle(Point c, double r, double radians) {
  return Point{c.x + r * std::cos(radians), c.y + r * std::sin(radians)};
}

// The parameters in (0, 1) where one coordinate of a cubic turns.
std::vector<double> cubicTurns(double p0, double p1, double p2, double p3) {
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  std::vector<double> ts;
  // With a near 0 the equation is linear, and the quadratic formula would divide by almost
  // nothing.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) ts.push_back(-c / b);
  } else {
    const double d = b * b - 4 * a * c;
    if (d >= 0) {
      const double s = std::sqrt(d);
      ts.push_back((-b + s) / (2 * a));
      ts.push_back((-b - s) / (2 * a));
    }
  }
  // Turns at 0 or 1 are the curve's end points, which bounds takes anyway. The negated test also
  // drops NaN.
  std::erase_if(ts, [](double t) { return !(t > 0 && t < 1); });
  return ts;
}

double cubicAt(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

Ref<BezierPath> BezierPath::pathWithRect(const Rect& rect) {
  auto path = make<BezierPath>();
  path->moveToPoint(Point{rect.minX(), rect.minY()});
  path->lineToPoint(Point{rect.maxX(), rect.minY()});
  path->lineToPoint(Point{rect.maxX(), rect.maxY()});
  path->lineToPoint(Point{rect.minX(), rect.maxY()});
  path->closePath();
  return path;
}

void BezierPath::moveToPoint(Point p) {
  elements_.push_back({ElementType::MoveTo, {p}});
  current_ = subpathStart_ = p;
}

void BezierPath::lineToPoint(Point p) {
  elements_.push_back({ElementType::LineTo, {p}});
  current_ = p;
}

// The end comes first as an argument but last in the element; bounds relies on the stored order of
// control1, control2, end.
void BezierPath::curveToPoint(Point end, Point control1, Point control2) {
  elements_.push_back({ElementType::CurveTo, {control1, control2, end}});
  current_ = end;
}

void BezierPath::closePath() {
  elements_.push_back({ElementType::ClosePath, {}});
  current_ = subpathStart_;
}

// Angles are in degrees and the sweep runs towards growing angles: 350 to 10 becomes -340, then
// 20. A difference of exactly 360 stays a full circle. On a path that already has elements, a line
// joins them to the arc's start.
void BezierPath::appendArc(Point center, double radius, double startAngle, double endAngle) {
  double sweep = endAngle - startAngle;
  while (sweep < 0)
    sweep += 360;
  while (sweep > 360)
    sweep -= 360;
  const double start = startAngle * kPi / 180;
  const Point first = pointOnCircle(center, radius, start);
  if (isEmpty())
    moveToPoint(first);
  else
    lineToPoint(first);
  // Quarter circles at most, each one cubic.
  const int pieces = std::max(1, int(std::ceil(sweep / 90 - 1e-9)));
  const double step = sweep * kPi / 180 / pieces;
  // Distance of the control points along the tangents; a quarter circle of radius 1 gives about
  // 0.552.
  const double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
  double a = start;
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    const Point p0 = pointOnCircle(center, radius, a);
    const Point p3 = pointOnCircle(center, radius, b);
    const Point c1{p0.x - k * std::sin(a), p0.y + k * std::cos(a)};
    const Point c2{p3.x + k * std::sin(b), p3.y - k * std::cos(b)};
    curveToPoint(p3, c1, c2);
    a = b;
  }
}

// Measures the curve itself, not its control points: besides the end points, only the places where
// x or y turns can be extreme. A path without points gives an empty Rect.
Rect BezierPath::bounds() const {
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  auto take = [&](Point p) {
    // The first point sets the box, otherwise the origin would be counted in.
    if (!any) {
      minX = maxX = p.x;
      minY = maxY = p.y;
      any = true;
      return;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  };
  Point at;
  for (const Element& e : elements_) {
    switch (e.type) {
      case ElementType::MoveTo:
      case ElementType::LineTo:
        take(e.points[0]);
        at = e.points[0];
        break;
      case ElementType::CurveTo: {
        const Point &c1 = e.points[0], &c2 = e.points[1], &end = e.points[2];
        take(end);
        for (double t : cubicTurns(at.x, c1.x, c2.x, end.x))
          take(Point{cubicAt(at.x, c1.x, c2.x, end.x, t), cubicAt(at.y, c1.y, c2.y, end.y, t)});
        for (double t : cubicTurns(at.y, c1.y, c2.y, end.y))
          take(Point{cubicAt(at.x, c1.x, c2.x, end.x, t), cubicAt(at.y, c1.y, c2.y, end.y, t)});
        at = end;
        break;
      }
      case ElementType::ClosePath:
        break;
    }
  }
  if (!any) return Rect();
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

void BezierPath::setLineDash(std::vector<double> lengths, double phase) {
  dash_ = std::move(lengths);
  // Without a pattern the phase has no meaning, so it is reset to 0.
  dashPhase_ = dash_.empty() ? 0 : phase;
}

}  // namespace pf
