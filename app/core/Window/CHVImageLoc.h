#pragma once

#include <cstdint>

#include "app/core/Window/CCanvas.h"

// A rectangle of 16-bit coordinates in the order top, left, bottom, right.
struct CPRect {
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t bottom = 0;
  std::int16_t right = 0;
};

// Fills a rectangle; nothing when there is none.
void cpgraphics_setrect(CPRect* rect, std::int16_t left, std::int16_t top, std::int16_t right,
                        std::int16_t bottom);

namespace Ovalith {

// Where an image is drawn: a rectangle and the canvas.
class CHVImageLoc {
 public:
  // The rectangle from top and left with that height and width.
  CHVImageLoc(const CP::CCanvas& canvas, std::int16_t top, std::int16_t left, std::int16_t height,
              std::int16_t width);

  const CPRect& rect() const { return m_rect; }
  const CP::CCanvas& canvas() const { return m_canvas; }

 private:
  CPRect m_rect;
  CP::CCanvas m_canvas;
};

}  // namespace Ovalith
