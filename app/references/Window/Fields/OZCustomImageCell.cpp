/*
 * Draws a highlighted image cell with its background style switched to dark for that one draw, and
 * hands other cells to the base class unchanged.
 */
#include "app/references/Window/Fields/OZCustomImageCell.h"

void OZCustomImageCell::drawInteriorWithFrame_inView(pf::GraphicsContext& context,
                                                     const pf::Rect& frame, pf::View& view) {
  if (!isHighlighted()) {
    pf::ImageCell::drawInteriorWithFrame_inView(context, frame, view);
    return;
  }
  const pf::BackgroundStyle kept = backgroundStyle();
  setBackgroundStyle(pf::BackgroundStyle::Dark);
  pf::ImageCell::drawInteriorWithFrame_inView(context, frame, view);
  // Put back so the dark style does not leak into later draws.
  setBackgroundStyle(kept);
}
