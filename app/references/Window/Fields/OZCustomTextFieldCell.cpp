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

void OZCustomTextFieldCell::drawInteriorWithFrame_inView(pf::GraphicsContext& context,
                                                         const pf::Rect& frame, pf::View& view) {
  pf::Ref<pf::Font> listFont = libraryListFont();
  const double h = listFont ? listFont->ascender() - listFont->descender() : 0;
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
  pf::TextFieldCell::drawInteriorWithFrame_inView(
      context, pf::Rect(frame.minX(), frame.minY() + down, frame.width(), frame.height()), view);
  setTextColor(kept);
}
