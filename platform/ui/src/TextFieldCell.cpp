#include "pf/ui/TextFieldCell.h"

#include "pf/ui/View.h"

namespace pf {

TextFieldCell::TextFieldCell(View* controlView) : controlView_(controlView) {}

TextFieldCell::~TextFieldCell() = default;

void TextFieldCell::setControlView(View* view) {
  controlView_ = Weak<View>(view);
}

void TextFieldCell::initTextCell(const String& text) {
  text_ = text;
}

}  // namespace pf
