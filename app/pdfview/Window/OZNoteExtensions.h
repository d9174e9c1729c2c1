#pragma once

#include <vector>

#include "pf/Geometry.h"
#include "pf/pdf/Annotation.h"

namespace Refloom {

// What the viewer may do with a note, by its kind: the seven kinds it makes; every other
// annotation (links, pop-ups, form fields) is neither moved nor resized.
bool isMarkup(const pf::pdf::Annotation& note);
bool isMovable(const pf::pdf::Annotation& note);
bool isResizable(const pf::pdf::Annotation& note);
bool isEditable(const pf::pdf::Annotation& note);
bool hasBorder(const pf::pdf::Annotation& note);
double lineWidth(const pf::pdf::Annotation& note);

// Resize handle codes: bit 1 the minimum-x edge, 2 the minimum-y edge, 4 the maximum-x edge,
// 8 the maximum-y edge (corners 3, 6, 9, 12); 0 none. A line uses 1 for its start, 4 for
// its end.
unsigned OZResizeHandleForPointFromRect(pf::Point p, const pf::Rect& r, double halfSize);
unsigned resizeHandleForPoint_scaleFactor(const pf::pdf::Annotation& note, pf::Point p,
                                          double scale);

// A rectangle cut to the box's size and shifted inside it; a point clamped into the box.
pf::Rect OZConstrainRect(const pf::Rect& r, const pf::Rect& box);
pf::Point OZConstrainPointInRect(pf::Point p, const pf::Rect& box);

// The page rectangle a note paints for bounds and a line width.
pf::Rect displayRectForBounds_lineWidth(const pf::pdf::Annotation& note, const pf::Rect& bounds,
                                        double width);
pf::Rect displayRect(const pf::pdf::Annotation& note);

// Whether a page point hits the note.
bool hitTest(const pf::pdf::Annotation& note, pf::Point p);

// Text markup: the quadrilateral points (annotation space, four a rectangle) of line
// rectangles in page space, in the order a page of that rotation reads them; and back,
// the line rectangles (page space) of a note's points.
std::vector<pf::Point> quadrilateralPointsForLineRects(const std::vector<pf::Rect>& lines,
                                                       pf::Point origin, int rotation);
std::vector<pf::Rect> lineRects(const pf::pdf::Annotation& note);

}  // namespace Refloom
