// The parts of a list that are not text: the header strip above the rows and the cells
// whose values are images.
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>

#include "pf/Value.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/ImageCell.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextFieldCell.h"
#include "platform/qt/src/CellTextLayouts.h"
#include "platform/qt/src/ViewPainter.h"

namespace pf::qt {

// Paints the strip first and then, column by column, the title, the sort mark and the divider.
// Without a table the strip is still painted, but stays empty.
void ViewPainter::drawTableHeader(TableHeaderView& header, const QRectF& r) {
  QLinearGradient shade(r.topLeft(), r.bottomLeft());
  shade.setColorAt(0, colorNamed("controlBackgroundColor", QColor(250, 250, 250)));
  shade.setColorAt(1, QColor(232, 232, 232));
  p_.fillRect(r, shade);
  const QColor line = colorNamed("gridColor", QColor(196, 196, 196));
  p_.setPen(line);
  // A one-pixel line is centred on its coordinate, so half a pixel in puts it on the last pixel
  // row: with a bottom of 24 it runs at 23.5 and fills row 23.
  p_.drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
  TableView* table = header.tableView();
  if (!table) return;

  const QColor textColor = colorNamed("headerTextColor", QColor(40, 40, 40));
  const QFontMetricsF metrics(p_.font());
  const double height = header.bounds().height();
  const auto& columns = table->tableColumns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const Rect span = table->rectOfColumn(long(c));
    // Only the horizontal place comes from the table; top and height are the header's own, so
    // titles line up with the columns below.
    const QRectF cell = toCanvas(header, Rect(span.minX(), 0, span.width(), height));
    // Columns are taken from left to right, so the first one past the right edge ends the loop.
    if (cell.left() > r.right()) break;
    const std::string& indicator = columns[c]->indicatorImageName();
    const bool sorted = !indicator.empty();
    const double indicatorRoom = sorted ? 14 : 0;
    // In a cell from 0 to 100 the title has 4 to 96, or 4 to 82 when the sort mark needs its 14
    // pixels. A very narrow column makes the width negative, hence the clamp to zero when eliding.
    QRectF titleRect = cell.adjusted(4, 0, -4 - indicatorRoom, 0);
    p_.setPen(textColor);
    p_.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(text(columns[c]->title()), Qt::ElideRight,
                                   std::max(0.0, titleRect.width())));
    if (sorted) {
      // A small triangle at the right: pointing up for ascending, down for descending.
      const bool ascending = indicator == "NSAscendingSortIndicator";
      // In the same cell from 0 to 100, cx is 89 and the triangle spans 85 to 93, inside the room
      // kept free of the title.
      const double cx = cell.right() - 4 - indicatorRoom / 2, cy = cell.center().y();
      const QPolygonF triangle =
          ascending
              ? QPolygonF({QPointF(cx - 4, cy + 2), QPointF(cx + 4, cy + 2), QPointF(cx, cy - 3)})
              : QPolygonF({QPointF(cx - 4, cy - 2), QPointF(cx + 4, cy - 2), QPointF(cx, cy + 3)});
      // Saving here keeps the smoothing and the brush from reaching the lines and titles drawn
      // after it.
      p_.save();
      p_.setRenderHint(QPainter::Antialiasing);
      p_.setPen(Qt::NoPen);
      p_.setBrush(textColor);
      p_.drawPolygon(triangle);
      p_.restore();
    }
    // The title left the pen in the text colour, so the line colour is set again for each divider.
    p_.setPen(line);
    p_.drawLine(QPointF(cell.right() - 0.5, cell.top() + 3),
                QPointF(cell.right() - 0.5, cell.bottom() - 3));
  }
}

// The result tells whether the value was an image, not whether something was drawn; on false the
// value is not an image and nothing has been painted.
bool ViewPainter::drawCellImage(const Value& value, const QRectF& cell) {
  if (!value.isObject()) return false;
  Ref<Image> image = value.objectAs<Image>();
  if (!image) return false;
  // Icons keep their size; a larger picture (a figure) is scaled down to fit the cell.
  const QPixmap px = pixmapOf(*image);
  // An image without pixels still counts as handled.
  if (px.isNull()) return true;
  QSizeF shown = px.size();
  const QRectF box = cell.adjusted(1, 1, -1, -1);
  // Pictures are only ever shrunk. In a cell of 100 by 20 the box is 98 by 18: a 16 by 16 icon
  // stays as it is, while 200 by 100 becomes 36 by 18.
  if (shown.width() > box.width() || shown.height() > box.height())
    shown.scale(box.size(), Qt::KeepAspectRatio);
  p_.drawPixmap(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                       shown.width(), shown.height()),
                px, QRectF(px.rect()));
  return true;
}

// Returns false, with nothing painted, when the value isn't styled text. Otherwise it draws the
// first line's height centred in the cell, cut at the inset edges.
bool ViewPainter::drawCellStyledText(const Value& value, const QRectF& cell) {
  if (!value.isObject()) return false;
  Ref<AttributedString> styled = value.objectAs<AttributedString>();
  if (!styled) return false;
  const QRectF room = cell.adjusted(2, 0, -2, 0);
  const QString shown = text(styled->string());
  const QList<QTextLayout::FormatRange> formats = formatRangesOf(*styled);
  double covered = 0;
  // Owns the layout when there is no shared cache, so that the reference below stays valid until
  // the drawing is done.
  std::unique_ptr<QTextLayout> own;
  const QTextLayout& layout =
      layouts_
          ? layouts_->line(shown, formats, p_.font(), room.width())
          : *(own = CellTextLayouts::layOut(shown, formats, p_.font(), room.width(), &covered));
  if (layout.lineCount() == 0) return true;
  const QTextLine line = layout.lineAt(0);
  p_.save();
  p_.setClipRect(room, Qt::IntersectClip);
  // The layout is drawn from its top, so half the line's height is taken off the centre: a
  // 14-pixel line in a 20-pixel cell starts 3 pixels down.
  layout.draw(&p_, QPointF(room.left(), room.center().y() - line.height() / 2));
  p_.restore();
  return true;
}

QList<QTextLayout::FormatRange> ViewPainter::cellFormatRangesOf(const AttributedString& s) {
  // The kept formats are searched one by one, so their number is bounded. Once 32 are kept,
  // further attribute sets are converted anew each time.
  constexpr std::size_t kMostKept = 32;
  auto formatOfRun = [&](const Value::Dictionary& attributes) {
    for (const auto& [kept, format] : cellFormats_)
      if (kept == attributes) return format;
    QTextCharFormat format = formatOf(attributes);
    if (cellFormats_.size() < kMostKept) cellFormats_.emplace_back(attributes, format);
    return format;
  };
  QList<QTextLayout::FormatRange> ranges;
  int start = 0;
  for (const AttributedString::Run& run : s.runs()) {
    // A run without attributes gets no range but still moves the start on: 3 plain characters
    // followed by 4 bold ones give a single range at 3 with length 4.
    if (!run.attributes.empty())
      ranges.append(QTextLayout::FormatRange{start, int(run.length), formatOfRun(run.attributes)});
    start += int(run.length);
  }
  return ranges;
}

// Draws one line with its top left at `at`, given the width left up to the clip's right edge, or
// zero when it starts beyond that edge.
void ViewPainter::drawCellLine(const AttributedString& s, QPointF at, const QRectF& clip) {
  const QString shown = text(s.string());
  const QList<QTextLayout::FormatRange> formats = cellFormatRangesOf(s);
  const double width = std::max(0.0, clip.right() - at.x());
  double covered = 0;
  std::unique_ptr<QTextLayout> own;
  const QTextLayout& layout =
      layouts_ ? layouts_->line(shown, formats, p_.font(), width)
               : *(own = CellTextLayouts::layOut(shown, formats, p_.font(), width, &covered));
  if (layout.lineCount() == 0) return;
  // Most cells' text fits: only one that reaches the edge, with a glyph's overhang, is cut
  // there (setting a clip costs more than drawing a short line).
  const QTextLine line = layout.lineAt(0);
  const double overhang = 2;
  const QRectF drawn(at.x() - overhang, at.y(), line.naturalTextWidth() + 2 * overhang,
                     line.height());
  if (clip.contains(drawn)) {
    layout.draw(&p_, at);
    return;
  }
  p_.save();
  p_.setClipRect(clip, Qt::IntersectClip);
  layout.draw(&p_, at);
  p_.restore();
}

// Lets the column's data cell draw the value into a recording, then replays that on the canvas.
// The same cell object serves row after row, so value and highlight must be set before each
// drawing. Returns false, leaving the cell untouched, when it is neither a text nor an image cell.
bool ViewPainter::drawCellThroughDataCell(TableView& t, const CanvasMap& canvas,
                                          TableColumn& column, const Value& value, long c,
                                          long row) {
  Object* cell = column.dataCell();
  auto* textCell = dynamic_cast<TextFieldCell*>(cell);
  auto* imageCell = dynamic_cast<ImageCell*>(cell);
  if (!textCell && !imageCell) return false;
  const bool selected = t.isRowSelected(row);
  const Rect frame = t.frameOfCellAtColumn_row(c, row);
  GraphicsContext context(true);
  if (textCell) {
    textCell->setObjectValue(value);
    textCell->setHighlighted(selected);
    textCell->setControlView(&t);
    textCell->drawInteriorWithFrame_inView(context, frame, t);
  } else {
    imageCell->setObjectValue(value);
    imageCell->setHighlighted(selected);
    imageCell->drawInteriorWithFrame_inView(context, frame, t);
  }
  const QRectF clip = canvas(frame);
  // The clip is set only at the first operation that isn't text, since drawCellLine cuts its own
  // text. It then stays until the single restore after the loop.
  bool clipped = false;
  for (const DrawOp& op : context.drawList()) {
    if (op.kind == DrawOp::Kind::Text && op.text) {
      // A cell's text is one line, cut at the cell's edge: a row never wraps.
      drawCellLine(*op.text, canvas(op.rect).topLeft() + QPointF(2, 0), clip);
      continue;
    }
    if (!clipped) {
      clipped = true;
      p_.save();
      p_.setClipRect(clip, Qt::IntersectClip);
    }
    // Operations are replayed one at a time so that they keep their recorded order among the text
    // lines drawn above.
    replayOps(t, {op}, Point{});
  }
  if (clipped) p_.restore();
  return true;
}

}  // namespace pf::qt
