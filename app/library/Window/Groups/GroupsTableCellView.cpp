/*
 * Paints the cells of the groups pane by hand. The main cell is laid out from both ends: the icon
 * takes its space on the left, the hot-spot button and then the count take theirs on the right,
 * and the name gets what remains between them. The text fields and the button are read here for
 * their text and image at each draw. The two derived cells replace all of this with one dividing
 * line.
 */
#include "app/library/Window/Groups/GroupsTableCellView.h"

#include "app/core/Window/OZColorExtensions.h"

#include <algorithm>

#include "pf/Value.h"
#include "pf/ui/AttributedString.h"

pf::String GroupsTableCellView::accessibilityLabel() const {
  return textField_ ? textField_->stringValue() : pf::String();
}

namespace {

constexpr double kCellIconSize = 16;
constexpr double kCellIconGap = 4;
constexpr double kCellCountWidth = 44;
constexpr double kCellHotSpotSize = 16;

// One line of text in a font and colour, centred in the height of r and cut with an
// ellipsis at its right edge: a long name never runs onto the next row.
void drawCellLine(pf::GraphicsContext& context, const pf::String& text, pf::Font* font,
                  pf::Color* color, const pf::Rect& r) {
  if (text.length() == 0 || r.width() <= 0) return;
  pf::Value::Dictionary attributes;
  if (font) attributes[pf::FontAttributeName] = pf::Value(pf::Ref<pf::Object>(font));
  if (color) attributes[pf::ForegroundColorAttributeName] = pf::Value(pf::Ref<pf::Object>(color));
  // Without a font the line counts as tall as r, so the text starts at the top. With a row of 24
  // and a line of 17, the text starts 3.5 lower and gets a height of 19, the line plus 2; max and
  // min keep a font taller than the row inside r.
  const double line = font ? font->defaultLineHeight() : r.height();
  const pf::AttributedString styled(text, attributes);
  context.drawAttributedStringOnOneLine(
      styled, pf::Rect(r.minX(), r.minY() + std::max(0.0, (r.height() - line) / 2), r.width(),
                       std::min(r.height(), line + 2)));
}

}  // namespace

void GroupsTableCellView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect b = bounds();
  double x = leading_;
  if (hasImageView_) {
    if (image_)
      context.drawImage(
          image_,
          pf::Rect(x, b.minY() + (b.height() - kCellIconSize) / 2, kCellIconSize, kCellIconSize),
          pf::CompositingOperation::SourceOver, 1, true);
    // The icon's 20 points are taken even when the image is null, so the names of cells with an
    // image view stay aligned.
    x += kCellIconSize + kCellIconGap;
  }
  double right = b.maxX() - 4;
  if (hotSpotButton_) {
    right -= kCellHotSpotSize;
    if (pf::Image* hot = hotSpotButton_->image())
      context.drawImage(pf::Ref<pf::Image>(hot),
                        pf::Rect(right, b.minY() + (b.height() - kCellHotSpotSize) / 2,
                                 kCellHotSpotSize, kCellHotSpotSize),
                        pf::CompositingOperation::SourceOver, 1, true);
    right -= 4;
  }
  if (countTextField_ && countTextField_->stringValue().length() > 0) {
    const pf::String count = countTextField_->stringValue();
    // The measured width is capped at 44. In a cell 200 wide with a hot-spot button, right has
    // come down to 176 here; a count measuring 20 then fills 154 to 176, and the name must end at
    // 150.
    const double width = countFont_
                             ? std::min(kCellCountWidth, countFont_->widthOfString(count) + 2)
                             : kCellCountWidth;
    drawCellLine(context, count, countFont_.get(), nameColor_.get(),
                 pf::Rect(right - width, b.minY(), width, b.height()));
    right -= width + 4;
  }
  if (textField_)
    drawCellLine(context, textField_->stringValue(), nameFont_.get(), nameColor_.get(),
                 pf::Rect(x, b.minY(), std::max(0.0, right - x), b.height()));
}

void GroupsTableTopBorderCellView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect b = bounds();
  context.strokeLine(pf::Point{b.minX(), b.maxY()}, pf::Point{b.maxX(), b.maxY()}, 1,
                     OZColorExtensions::ozSidebarDividingLineColor());
}

void GroupsTableRowSeparatorCellView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect b = bounds();
  const double midY = b.minY() + b.height() / 2;
  context.strokeLine(pf::Point{b.minX(), midY}, pf::Point{b.maxX(), midY}, 1,
                     OZColorExtensions::ozSidebarDividingLineColor());
}
