/*
 * Paints a text field in layers: frame and background, a search field's magnifier and cancel
 * button, then the text. A focused field's text goes through EditedTextLayout, and other text is
 * drawn here as one line, styled or plain. The text's room comes from
 * EditedTextLayout::fieldTextRect() in both cases, so text keeps its left edge when the focus
 * changes, unless it is scrolled.
 */
#include "platform/qt/src/FieldPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

#include "pf/ui/AttributedString.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TextField.h"
#include "platform/qt/src/EditedTextLayout.h"
#include "platform/qt/src/ViewPainter.h"

namespace pf::qt {

namespace {

QString fieldText(const String& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.length()));
}

}  // namespace

// The lens shrinks with the field: 9 across at height 22, 6 at height 14, and nothing is drawn at
// height 10 or less. At full size the handle ends about 16 from the left edge, short of the text,
// which starts at 21.
void FieldPainter::drawMagnifier(const QRectF& r) {
  const double d = std::min(9.0, r.height() - 8);
  if (d <= 2) return;
  const QRectF lens(r.left() + 5, r.center().y() - d / 2 - 1, d, d);
  p_.setPen(QPen(palette_.placeholder, 1.5));
  p_.setBrush(Qt::NoBrush);
  p_.drawEllipse(lens);
  const double reach = d * 0.35;
  p_.drawLine(QPointF(lens.right() - 1, lens.bottom() - 1),
              QPointF(lens.right() - 1 + reach, lens.bottom() - 1 + reach));
}

void FieldPainter::drawCancelButton(const QRectF& r) {
  const double d = std::min(12.0, r.height() - 6);
  if (d <= 2) return;
  const QRectF disc(r.right() - SearchField::kCancelButtonWidth / 2 - d / 2 - 1,
                    r.center().y() - d / 2, d, d);
  p_.setPen(Qt::NoPen);
  p_.setBrush(palette_.placeholder);
  p_.drawEllipse(disc);
  // The cross takes the background colour, so it looks cut out of the disc; on a disc 12 across
  // each arm reaches 3.36 from the centre both ways.
  p_.setPen(QPen(palette_.background, 1.5));
  const double a = d * 0.28;
  const QPointF c = disc.center();
  p_.drawLine(QPointF(c.x() - a, c.y() - a), QPointF(c.x() + a, c.y() + a));
  p_.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
}

void FieldPainter::draw(const TextField& f, const QRectF& r, bool focused,
                        const LayoutManager* glyphs, const TextDrawer& through) {
  auto* search = dynamic_cast<const SearchField*>(&f);
  if (f.isEditable()) {
    p_.setPen(palette_.frame);
    p_.setBrush(palette_.background);
    if (search)
      p_.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    else
      p_.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  if (search) {
    drawMagnifier(r);
    // The same test as in fieldTextRect(), so the button is drawn exactly when the text leaves
    // room for it.
    if (!search->cancelButtonRect().isEmpty()) drawCancelButton(r);
  }
  if (focused && f.isSelectable() && f.isEnabled()) {
    // Edited: the whole text, scrolled to the selection, as a click on it is found.
    const EditedTextLayout layout(f, r, p_.font(), glyphs);
    // Refers to locals of this call, so a given drawer has to run it before returning; the text is
    // not painted here otherwise.
    auto paint = [&] {
      layout.draw(p_, f.selectedRange(), f.isEditable(), palette_.text, palette_.selection);
    };
    if (through)
      through(layout, paint);
    else
      paint();
    // An empty field with a placeholder goes on, so that the placeholder shows beside the
    // insertion point.
    if (!f.stringValue().empty() || f.placeholderString().empty()) return;
  }
  const QRectF inner = EditedTextLayout::fieldTextRect(f, r);
  // A secure field skips its styled value, whose characters would be drawn as they are, and falls
  // to displayedString() below.
  if (Ref<AttributedString> styled = f.isSecure() ? nullptr : f.attributedStringValue();
      styled && styled->length() > 0) {
    // Styled text (a link) in its own colours and underlines, the field's colour under.
    QTextLayout layout(fieldText(styled->string()), p_.font());
    layout.setFormats(ViewPainter::formatRangesOf(*styled));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (!line.isValid()) return;
    p_.save();
    p_.setPen(f.isEnabled() ? palette_.text : palette_.disabled);
    p_.setClipRect(inner, Qt::IntersectClip);
    // Text too long for the field is cut off by the clip here, while the plain text below ends in
    // an ellipsis.
    layout.draw(&p_, QPointF(inner.left(), inner.center().y() - line.height() / 2));
    p_.restore();
    return;
  }
  QString s = fieldText(f.displayedString());
  QColor c = f.isEnabled() ? palette_.text : palette_.disabled;
  if (s.isEmpty() && !f.placeholderString().empty()) {
    s = fieldText(f.placeholderString());
    c = palette_.placeholder;
  }
  p_.setPen(c);
  const QFontMetricsF metrics(p_.font());
  const QString shown = metrics.elidedText(s, Qt::ElideRight, inner.width());
  p_.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace pf::qt
