/*
 * Strokes one line at half the height of the bounds, ignoring the dirty rectangle; a 5-point box
 * has it 2.5 points up.
 */
#include "app/core/Window/OZLine.h"

#include "app/core/Window/OZColorExtensions.h"

void OZLine::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect b = bounds();
  const double midY = b.minY() + b.height() / 2;
  context.strokeLine(pf::Point{b.minX(), midY}, pf::Point{b.maxX(), midY}, 1,
                     OZColorExtensions::ozDividingLineColor());
}
