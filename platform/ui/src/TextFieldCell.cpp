/*
 * Keeps a cell's value next to the plain text taken from it, and draws that text with the cell's
 * font and color. Both initTextCell and setObjectValue update value_ and text_ together. Measuring
 * and the empty tests read text_, while attributedValue goes back to value_ for the styled runs.
 */
#include "pf/ui/TextFieldCell.h"

#include "pf/ui/AttributedString.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/View.h"

namespace pf {

TextFieldCell::TextFieldCell(View* controlView) : controlView_(controlView) {}

TextFieldCell::~TextFieldCell() = default;

void TextFieldCell::setControlView(View* view) {
  controlView_ = Weak<View>(view);
}

void TextFieldCell::initTextCell(const String& text) {
  text_ = text;
  value_ = Value(text.utf8().value_or(std::string()));
}

void TextFieldCell::setObjectValue(const Value& value) {
  value_ = value;
  // An attributed string lends its characters, a string is decoded, and any other value, a number
  // for instance, leaves text_ empty while value_ still holds it.
  if (Ref<AttributedString> styled =
          value.isObject() ? value.objectAs<AttributedString>() : nullptr)
    text_ = styled->string();
  else
    text_ = value.isString() ? String::fromUtf8(value.stringValue()).value_or(String()) : String();
}

Ref<Color> TextFieldCell::textColor() const {
  return textColor_ ? textColor_ : Color::textColor();
}

Ref<Font> TextFieldCell::font() const {
  return font_ ? font_ : Font::systemFontOfSize(Font::systemFontSize());
}

AttributedString TextFieldCell::attributedValue() const {
  Ref<AttributedString> styled = value_.isObject() ? value_.objectAs<AttributedString>() : nullptr;
  if (text_.empty()) return AttributedString(text_);
  // Made with the cell's defaults over the whole text at once: a list draws this per cell.
  AttributedString shown(text_, {{FontAttributeName, Value(Ref<Object>(font()))},
                                 {ForegroundColorAttributeName, Value(Ref<Object>(textColor()))}});
  // The value's own runs win over the cell's defaults.
  if (styled) {
    // Runs are added by length, so their positions are summed: lengths 3 and 2 give {0, 3} and {3,
    // 2}. A run without attributes still moves at.
    std::size_t at = 0;
    for (const AttributedString::Run& run : styled->runs()) {
      if (!run.attributes.empty()) shown.addAttributes(run.attributes, Range{at, run.length});
      at += run.length;
    }
  }
  return shown;
}

Rect TextFieldCell::expansionFrameWithFrame_inView(const Rect& frame, View*) {
  const double width = font()->widthOfString(text_);
  // An empty rect means no expansion is needed; text 120 wide in a frame 100 wide gives the frame
  // widened to 120.
  if (text_.empty() || width <= frame.width()) return Rect();
  return Rect(frame.minX(), frame.minY(), width, frame.height());
}

Ref<Color> TextFieldCell::highlightColorWithFrame_inView(const Rect&, View*) {
  return Color::named("selectedContentBackgroundColor");
}

void TextFieldCell::drawInteriorWithFrame_inView(GraphicsContext& context, const Rect& frame,
                                                 View&) {
  if (text_.empty()) return;
  context.drawAttributedString(attributedValue(), frame);
}

}  // namespace pf
