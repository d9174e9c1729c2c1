/*
 * Turns an image's top, left, height and width into a CPRect of four edges and keeps it beside the
 * canvas.
 */
#include "app/core/Window/CHVImageLoc.h"

void cpgraphics_setrect(CPRect* rect, std::int16_t left, std::int16_t top, std::int16_t right,
                        std::int16_t bottom) {
  if (!rect) return;
  rect->top = top;
  rect->left = left;
  rect->bottom = bottom;
  rect->right = right;
}

namespace Ovalith {

CHVImageLoc::CHVImageLoc(const CP::CCanvas& canvas, std::int16_t top, std::int16_t left,
                         std::int16_t height, std::int16_t width)
    : m_canvas(canvas) {
  // Top 10, left 20, height 30 and width 40 give right 60 and bottom 40.
  cpgraphics_setrect(&m_rect, left, top, static_cast<std::int16_t>(left + width),
                     static_cast<std::int16_t>(top + height));
}

}  // namespace Ovalith
