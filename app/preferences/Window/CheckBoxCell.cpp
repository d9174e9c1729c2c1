/*
 * Draws a row's check box from its text value, centred in the cell and scaled to it.
 */
#include "app/preferences/Window/CheckBoxCell.h"

#include <algorithm>

#include "pf/ui/Color.h"
#include "pf/ui/GraphicsContext.h"

// A value that is not a string counts as off, as does any text but "1".
bool CheckBoxCell::isOn() const {
  const std::string* text = objectValue().ifString();
  return text && *text == "1";
}

void CheckBoxCell::drawInteriorWithFrame_inView(pf::GraphicsContext& context, const pf::Rect& frame,
                                                pf::View&) {
  // Leaves 2 units free on each side and stops at 14: a 20 by 16 cell gets a box of 12, set in by
  // 4 and 2.
  const double side = std::min({frame.width() - 4, frame.height() - 4, 14.0});
  if (side <= 2) return;
  const double x = frame.minX() + (frame.width() - side) / 2;
  const double y = frame.minY() + (frame.height() - side) / 2;
  const pf::Rect box(x, y, side, side);
  context.fillRect(box, pf::Color::whiteColor());
  context.strokeRect(box, pf::Color::white(0.35));
  if (!isOn()) return;
  // The tick: down to the lower third, then up to the far corner (the cell is flipped).
  const pf::Ref<pf::Color> ink = pf::Color::textColor();
  const pf::Point a{x + side * 0.2, y + side * 0.5};
  const pf::Point b{x + side * 0.42, y + side * 0.75};
  const pf::Point c{x + side * 0.82, y + side * 0.22};
  context.strokeLine(a, b, 2, ink);
  context.strokeLine(b, c, 2, ink);
}
