/*
 * Draws a list row's text in the list font, with a colour picked from highlight, focus and window
 * state. The font comes from a lookup that beginDrawingRows caches for a pass over the rows and
 * endDrawingRows drops. A draw outside such a pass does its own lookup, so the pair is an
 * optimisation and not a precondition.
 */
#include "app/references/Window/Fields/OZCustomTextFieldCell.h"

#include <cmath>

#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZColorExtensions.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

pf::Rect OZCustomTextFieldCell::expansionFrameWithFrame_inView(const pf::Rect&, pf::View*) {
  return pf::Rect();
}

pf::Ref<pf::Color> OZCustomTextFieldCell::highlightColorWithFrame_inView(const pf::Rect&,
                                                                         pf::View*) {
  return nullptr;
}

OZCustomTextFieldCell::RowsFont OZCustomTextFieldCell::listFont() {
  pf::Ref<pf::Font> font = libraryListFont();
  // The descender is negative below the baseline, so subtracting it adds its depth: 11 - (-3)
  // gives 14. Without a font the height is 0.
  const double h = font ? font->ascender() - font->descender() : 0;
  return RowsFont{font, h};
}

void OZCustomTextFieldCell::beginDrawingRows(pf::View&) {
  rowsFont_ = listFont();
}

void OZCustomTextFieldCell::endDrawingRows() {
  rowsFont_.reset();
}

void OZCustomTextFieldCell::drawInteriorWithFrame_inView(pf::GraphicsContext& context,
                                                         const pf::Rect& frame, pf::View& view) {
  const RowsFont looked = rowsFont_ ? *rowsFont_ : listFont();
  const pf::Ref<pf::Font>& listFont = looked.font;
  const double h = looked.lineHeight;
  const pf::Ref<pf::Color> kept = textColor();
  pf::Ref<pf::Color> color = OZColorExtensions::ozReferenceListTextColor();
  if (isHighlighted()) {
    pf::Window* window = view.window();
    const bool focused = window && window->firstResponder() == &view && window->isMainWindow() &&
                         window->isKeyWindow();
    color = focused ? OZColorExtensions::ozFocusedReferenceListTextColor()
                    : OZColorExtensions::ozSelectedReferenceListTextColor();
  }
  if (listFont) setFont(listFont);
  setTextColor(color);
  // One line of text in the vertical middle of the row.
  const double down = (frame.height() - std::ceil(h)) * 0.5;
  // The frame moves down by half the spare height: a row 20 high with a line of 14.2, rounded up
  // to 15, starts the text 2.5 lower.
  pf::TextFieldCell::drawInteriorWithFrame_inView(
      context, pf::Rect(frame.minX(), frame.minY() + down, frame.width(), frame.height()), view);
  // The colour belongs to the cell, not to the row, so the caller's colour is put back after the
  // draw.
  setTextColor(kept);
}
