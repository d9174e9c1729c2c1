#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <cstddef>
#include <limits>
#include <memory>

#include "pf/ui/Range.h"

class QPainter;

namespace pf {
struct ParagraphStyle;
class LayoutManager;
class TextField;
class TextView;
}  // namespace pf

namespace pf::qt {

// The text of a text view or a text field laid out as the display draws it: the one layout
// that paints the text, the selection and the insertion point and that finds the character
// a click lands on, so that what a person points at is what the model edits. Positions are
// UTF-16 indexes of the model's text; points and rectangles are canvas pixels.
class EditedTextLayout {
 public:
  // How far a text view's lines are laid out: down to a canvas y and on to the line that
  // holds an index, so that a long text costs only what is asked of it.
  struct Reach {
    double bottom = std::numeric_limits<double>::infinity();
    std::size_t index = 0;
  };
  // A text view drawn in viewRect: the glyphs its layout manager makes, in the styles of
  // its text, wrapped to the width inside the
  // container's insets and padding, laid out as far as reach.
  EditedTextLayout(const TextView& view, const QRectF& viewRect, const QFont& font, Reach reach);
  // A field drawn in viewRect: one line, scrolled while it is edited so that the end of
  // the selection stays in sight; the glyphs of its field editor's layout manager when
  // given (the editor holding the field's displayed string).
  EditedTextLayout(const TextField& field, const QRectF& viewRect, const QFont& font,
                   const LayoutManager* glyphs = nullptr);

  // The room a field's text takes: its rectangle less the insets and a search field's
  // buttons.
  static QRectF fieldTextRect(const TextField& field, const QRectF& viewRect);

  // The top left of the first line (a field's container, scrolled with its text).
  QPointF textOrigin() const { return origin_; }
  // The model's index nearest a point.
  std::size_t indexAt(const QPointF& point) const;
  // The insertion point's rectangle at an index (one pixel wide).
  QRectF caretRect(std::size_t index) const;
  // The units laid out (from the start of the text).
  std::size_t laidOutLength() const;
  // The rectangle of the glyph at an index, and of the line holding it (its full width).
  QRectF glyphRect(std::size_t index) const;
  QRectF lineRect(std::size_t index) const;
  // The text with the selection highlighted and, when caret, the insertion point.
  void draw(QPainter& painter, Range selection, bool caret, const QColor& text,
            const QColor& highlight) const;

 private:
  void layOut(double width, bool wrap, Reach reach);
  // The paragraph style of the paragraph holding the index; null where the text has none.
  const ParagraphStyle* paragraphStyleAt(std::size_t index) const;

  std::unique_ptr<QTextLayout> layout_;
  // Where the text's paragraph styles begin, and each style, in order.
  std::vector<std::pair<std::size_t, std::shared_ptr<ParagraphStyle>>> paragraphs_;
  // The top left of the first line; a text view's container from left to right.
  QPointF origin_;
  double containerLeft_ = 0;
  double containerRight_ = 0;
  QRectF clip_;
};

}  // namespace pf::qt
