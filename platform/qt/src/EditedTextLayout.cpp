/*
 * Lays text out once with QTextLayout and answers drawing and hit-testing from that one result.
 * Both constructors choose the text and font, run layOut(), and fix the origin, the container's
 * edges and the clip. Lines are kept relative to the origin: the rectangle methods and draw() add
 * it, and indexAt() subtracts it. A text view wraps and may stop early at its reach, so later
 * queries can meet an index that has no line; a field is laid out unwrapped and shifted left by
 * its scroll.
 */
#include "platform/qt/src/EditedTextLayout.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pf/ui/AttributedString.h"
#include "pf/ui/LayoutManager.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "platform/qt/src/ViewPainter.h"

namespace pf::qt {

namespace {

// The model's line breaks as the toolkit's line separators: one unit each, so indexes hold.
QString layoutTextOf(const String& s) {
  return ViewPainter::lineBrokenText(ViewPainter::text(s));
}

// The magnifier's room at a search field's left end.
constexpr double kFieldMagnifierWidth = 18;

}  // namespace

// For a plain field 200 wide at x 0 the text runs from 3 to 197; a search field's starts at 21,
// and ends earlier while its cancel button has a rectangle. A field too narrow for all this gets
// width 0, never a negative one.
QRectF EditedTextLayout::fieldTextRect(const TextField& f, const QRectF& r) {
  QRectF inner = r.adjusted(3, 0, -3, 0);
  if (auto* search = dynamic_cast<const SearchField*>(&f)) {
    inner.setLeft(inner.left() + kFieldMagnifierWidth);
    if (!search->cancelButtonRect().isEmpty())
      inner.setRight(inner.right() - SearchField::kCancelButtonWidth);
  }
  if (inner.width() < 0) inner.setWidth(0);
  return inner;
}

// The last entry that starts at or before the index wins, which relies on the entries being in
// text order. A null entry counts as well: it ends the style before it, so unstyled text does not
// inherit that style.
const ParagraphStyle* EditedTextLayout::paragraphStyleAt(std::size_t index) const {
  const ParagraphStyle* found = nullptr;
  for (const auto& [start, style] : paragraphs_) {
    if (start > index) break;
    found = style.get();
  }
  return found;
}

void EditedTextLayout::layOut(double width, bool wrap, Reach reach) {
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  // The tab stops of the text's first paragraph style serve all its lines.
  const auto styled = std::find_if(paragraphs_.begin(), paragraphs_.end(),
                                   [](const auto& p) { return p.second != nullptr; });
  if (styled != paragraphs_.end()) {
    QList<QTextOption::Tab> tabs;
    for (const ParagraphStyle::TabStop& stop : styled->second->tabStops)
      tabs.append(QTextOption::Tab(
          stop.location, stop.rightAligned ? QTextOption::RightTab : QTextOption::LeftTab));
    option.setTabs(tabs);
  }
  layout_->setTextOption(option);
  layout_->beginLayout();
  const QString& text = layout_->text();
  double y = 0;
  for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
    const int start = line.textStart();
    // A paragraph's first line starts at its first-line indent, the others at its indent.
    const ParagraphStyle* style = paragraphStyleAt(std::size_t(start));
    // A line opens a paragraph at the start of the text or just after a separator. With a
    // first-line indent of 20, an indent of 10 and a width of 300, the first line is 280 wide from
    // x 20 and the wrapped ones 290 wide from x 10.
    const bool opens = start == 0 || text.at(start - 1) == QChar::LineSeparator;
    const double indent = style ? (opens ? style->firstLineHeadIndent : style->headIndent) : 0;
    // Laid out now, so that its length and height are known: unwrapped, as wide as it runs.
    if (wrap)
      line.setLineWidth(std::max(1.0, width - indent));
    else
      line.setNumColumns(std::numeric_limits<int>::max());
    line.setPosition(QPointF(indent, y));
    y += line.height();
    const int endIndex = line.textStart() + line.textLength();
    const bool closes = endIndex >= text.size() || text.at(endIndex - 1) == QChar::LineSeparator;
    // Spacing goes below a paragraph's closing line only, so wrapped lines within it stay
    // together.
    if (style && closes) y += style->paragraphSpacing;
    const std::size_t end = std::size_t(endIndex);
    if (origin_.y() + y > reach.bottom && end > reach.index) break;
  }
  layout_->endLayout();
}

EditedTextLayout::EditedTextLayout(const TextView& tv, const QRectF& r, const QFont& font,
                                   Reach reach) {
  const Size inset = tv.textContainerInset();
  const double pad = tv.containerLineFragmentPadding();
  const QRectF inner =
      r.adjusted(inset.width + pad, inset.height, -(inset.width + pad), -inset.height);
  const AttributedString& s = tv.textStorage();
  // One glyph per unit, so the text's styles and the model's indexes hold for the glyphs.
  layout_ = std::make_unique<QTextLayout>(layoutTextOf(tv.layoutManager().shownString()), font);
  layout_->setFormats(ViewPainter::formatRangesOf(s));
  s.enumerateAttribute(
      ParagraphStyleAttributeName, Range{0, s.length()},
      [&](const Value& value, Range range, bool&) {
        paragraphs_.emplace_back(
            range.location,
            value.isNull() ? nullptr
                           : std::make_shared<ParagraphStyle>(ParagraphStyle::fromValue(value)));
      });
  // The origin and the paragraphs must be set before layOut(), which compares canvas positions
  // with the reach and reads the indents and tab stops.
  origin_ = inner.topLeft();
  // The padding is given back here, so that lineRect() spans the whole container: with an inset of
  // 5 and a padding of 5, text starts 10 from the view's left edge and the container 5.
  containerLeft_ = inner.left() - pad;
  containerRight_ = inner.right() + pad;
  clip_ = r;
  layOut(inner.width(), true, reach);
}

EditedTextLayout::EditedTextLayout(const TextField& f, const QRectF& r, const QFont& font,
                                   const LayoutManager* glyphs) {
  const QRectF inner = fieldTextRect(f, r);
  layout_ = std::make_unique<QTextLayout>(
      layoutTextOf(glyphs ? glyphs->shownString() : f.displayedString()), font);
  // The default reach has no bottom, so the layout never stops early and the origin, not yet
  // known, does not matter.
  layOut(inner.width(), false, Reach());
  QTextLine line = layout_->lineAt(0);
  const double height = line.isValid() ? line.height() : QFontMetricsF(font).height();
  double scroll = 0;
  if (line.isValid()) {
    // The end of the selection stays in sight.
    const double x = line.cursorToX(int(f.selectedRange().end()));
    // In a field 100 wide with the selection's end at x 140, the scroll is 41: the end lands at
    // 99, which leaves one pixel for the insertion point.
    if (x > inner.width() - 1) scroll = x - inner.width() + 1;
  }
  origin_ = QPointF(inner.left() - scroll, inner.center().y() - height / 2);
  containerLeft_ = origin_.x();
  containerRight_ = std::max(inner.right(), containerLeft_);
  // Clipping to the text's room keeps scrolled text off the magnifier and the cancel button.
  clip_ = inner;
}

std::size_t EditedTextLayout::indexAt(const QPointF& point) const {
  const int count = layout_->lineCount();
  if (count == 0) return 0;
  const QPointF at = point - origin_;
  QTextLine line = layout_->lineAt(0);
  for (int i = 0; i < count; ++i) {
    QTextLine l = layout_->lineAt(i);
    // The last line whose top is at or above the point wins. A point above the text falls to the
    // first line, one below it to the last, and one in the spacing between paragraphs to the line
    // above.
    if (at.y() >= l.y()) line = l;
  }
  int index = line.xToCursor(at.x(), QTextLine::CursorBetweenCharacters);
  // The last place on a line that ends in a break is before it.
  const QString& text = layout_->text();
  const int end = line.textStart() + line.textLength();
  // In "ab", separator, "cd", the first line ends at 3, which is already the start of the second;
  // a click far to its right gives 2 instead.
  if (index >= end && end > line.textStart() && text.at(end - 1) == QChar::LineSeparator)
    index = end - 1;
  return std::size_t(std::max(0, index));
}

std::size_t EditedTextLayout::laidOutLength() const {
  const int count = layout_->lineCount();
  if (count == 0) return 0;
  const QTextLine last = layout_->lineAt(count - 1);
  return std::size_t(last.textStart() + last.textLength());
}

QRectF EditedTextLayout::lineRect(std::size_t index) const {
  QTextLine line = layout_->lineForTextPosition(int(index));
  if (!line.isValid()) return QRectF();
  return QRectF(QPointF(containerLeft_, origin_.y() + line.y()),
                QPointF(containerRight_, origin_.y() + line.y() + line.height()));
}

QRectF EditedTextLayout::glyphRect(std::size_t index) const {
  QTextLine line = layout_->lineForTextPosition(int(index));
  if (!line.isValid()) return QRectF();
  const int at = int(index);
  const double x0 = line.cursorToX(at);
  // The width is the distance to the next cursor place, held at zero where that place lies to the
  // left, as in right-to-left text.
  const double x1 = line.cursorToX(at + 1);
  return QRectF(origin_.x() + x0, origin_.y() + line.y(), std::max(0.0, x1 - x0), line.height());
}

QRectF EditedTextLayout::caretRect(std::size_t index) const {
  // An index past the text is taken as its end. Without a line for it the last line laid out
  // serves, and without any line a caret of the font's height at the origin.
  const int at = std::min<int>(int(index), int(layout_->text().size()));
  QTextLine line = layout_->lineForTextPosition(at);
  if (!line.isValid() && layout_->lineCount() > 0) line = layout_->lineAt(layout_->lineCount() - 1);
  if (!line.isValid()) return QRectF(origin_, QSizeF(1, QFontMetricsF(layout_->font()).height()));
  return QRectF(origin_.x() + line.cursorToX(at), origin_.y() + line.y(), 1, line.height());
}

void EditedTextLayout::draw(QPainter& p, Range selection, bool caret, const QColor& text,
                            const QColor& highlight) const {
  p.save();
  p.setClipRect(clip_, Qt::IntersectClip);
  QList<QTextLayout::FormatRange> selections;
  if (selection.length > 0) {
    QTextCharFormat marked;
    marked.setBackground(highlight);
    selections.append(
        QTextLayout::FormatRange{int(selection.location), int(selection.length), marked});
  }
  p.setPen(text);
  layout_->draw(&p, origin_, selections);
  // An insertion point beyond the lines laid out is out of sight.
  const int last = layout_->lineCount() - 1;
  // If the last line laid out ends at 50, a caret at 50 is drawn and one at 51 is not; caretRect()
  // alone would put the latter on that last line.
  const bool laidOut =
      last >= 0 && (int(selection.location) <=
                    layout_->lineAt(last).textStart() + layout_->lineAt(last).textLength());
  if (caret && selection.length == 0 && laidOut) {
    const QRectF r = caretRect(selection.location);
    p.setPen(QPen(text, 1));
    // Half a pixel in, the one-pixel pen covers a single pixel column instead of straddling two.
    p.drawLine(QPointF(r.left() + 0.5, r.top()), QPointF(r.left() + 0.5, r.bottom()));
  }
  p.restore();
}

}  // namespace pf::qt
