#pragma once

#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/ui/Geometry.h"

namespace pf {

// A path of straight and curved segments (y up, angles in degrees, counter-clockwise) with
// the line dash it is stroked with. Each element keeps its associated points: one for a
// move or a line, the two control points and the end point for a curve, none for a close.
class BezierPath : public Object {
 public:
  enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };
  struct Element {
    ElementType type;
    std::vector<Point> points;
  };

  static Ref<BezierPath> pathWithRect(const Rect& rect);

  void moveToPoint(Point p);
  void lineToPoint(Point p);
  void curveToPoint(Point end, Point control1, Point control2);
  void closePath();
  // An arc of the circle around center from startAngle to endAngle, counter-clockwise; a
  // line joins it to the current point, or a move starts it in an empty path.
  void appendArc(Point center, double radius, double startAngle, double endAngle);

  bool isEmpty() const { return elements_.empty(); }
  long elementCount() const { return long(elements_.size()); }
  const std::vector<Element>& elements() const { return elements_; }
  // The element's type and its associated points.
  const Element& elementAtIndex(long index) const { return elements_.at(std::size_t(index)); }
  // The point the path stands at, or the origin when it is empty.
  Point currentPoint() const { return current_; }

  // The smallest box around the path as drawn (curves by their extremes, not their control
  // points); empty when the path is.
  Rect bounds() const;

  // Dash lengths and their phase; no lengths: a solid line.
  const std::vector<double>& lineDash() const { return dash_; }
  double lineDashPhase() const { return dashPhase_; }
  void setLineDash(std::vector<double> lengths, double phase);

 private:
  std::vector<Element> elements_;
  Point current_;
  Point subpathStart_;
  std::vector<double> dash_;
  double dashPhase_ = 0;
};

}  // namespace pf
