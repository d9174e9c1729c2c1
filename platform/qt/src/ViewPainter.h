#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pf/Value.h"

#include "pf/ui/Geometry.h"
#include "pf/ui/View.h"

class QPainter;

namespace pf {
class Value;
class Window;
class TableView;
class TableColumn;
class ScrollView;
class TableHeaderView;
class String;
class Image;
class AttributedString;
class TextView;
class TextField;
class Button;
class SegmentedControl;
class ProgressIndicator;
class SplitView;
class Color;
struct DrawOp;
}  // namespace pf

namespace pf::qt {

class CellTextLayouts;

// Draws a window's views from the model's own state: frames, hidden views, titles and
// values, selections, text and the colour palette of the application's appearance.
// Tables and outlines ask their data source only for the rows their clip view shows.
class ViewPainter {
 public:
  // layouts keeps the cells' laid-out text between paints; without it each paint lays out
  // its own.
  // Given the region being painted, views wholly outside it are skipped.
  ViewPainter(QPainter& painter, const Window& window, CellTextLayouts* layouts = nullptr,
              const QRegion* region = nullptr);

  // The content view and everything in it.
  void paint();
  // The rectangle r of view v on the canvas (pixels from the content area's top left).
  QRectF toCanvas(const View& v, const Rect& r) const;
  // A view's way up to the canvas taken once, for drawing many rectangles of the view (a
  // table's cells) while its place does not change: the same steps, in the same order, as
  // toCanvas takes, so every rectangle lands where toCanvas puts it.
  class CanvasMap {
   public:
    CanvasMap(const View& v, double canvasHeight);
    QRectF operator()(const Rect& r) const;

   private:
    View::PathToBase path_;
    double height_;
  };
  static QRectF rectOnCanvas(const Window& window, const View& v, const Rect& r);
  // A point of the canvas in the window's coordinates (y up).
  static Point toWindow(const Window& window, double canvasX, double canvasY);

  // The text a cell shows for a value.
  static QString valueText(const Value& v);
  // The text with its line ends (CR, LF, CR LF) as the layout's line breaks, at the same
  // indexes.
  static QString lineBrokenText(QString q);
  static QString text(const String& s);
  // The toolkit's character format for the model's text attributes.
  static QTextCharFormat formatOf(const Value::Dictionary& attributes);
  // The formats of an attributed string's styled runs, for a text layout of its text.
  static QList<QTextLayout::FormatRange> formatRangesOf(const AttributedString& s);
  // A colour of the palette by name, in the application's appearance.
  static QColor colorNamed(const char* name, QColor fallback);
  // A colour of the model in the application's appearance.
  static QColor colorOf(const Color& c);

  // The pixels of an image's file, read once per file; null when it cannot be read.
  static QPixmap pixmapOf(const Image& image);

  // The table cells asked for by this painter (tests of virtual tables).
  long cellsAsked() const { return cellsAsked_; }

 private:
  void paintView(View& v);
  // underFilled: the superview has just filled v's rectangle in the opaque colour v's own
  // drawing starts by filling it with, and drawn nothing over it.
  void drawOwn(View& v, const QRectF& r, bool underFilled);
  // Whether v's own drawing starts by filling its whole rectangle in an opaque colour:
  // nothing drawn under it there shows.
  bool fillsOpaquely(View& v);
  // The pixels within `within` (and the region painted) that v or a view in it fills
  // opaquely, added to covered.
  void addOpaquelyFilled(View& v, const QRectF& within, QRegion& covered);
  void drawScroller(ScrollView& scroll);
  void drawButton(Button& b, const QRectF& r);
  void drawSegmentedControl(SegmentedControl& seg, const QRectF& r);
  void drawProgressIndicator(ProgressIndicator& progress, const QRectF& r);
  // The dividers between a split view's panes.
  void drawSplitDividers(SplitView& split);
  // What the view records of its own drawing (View::drawRect), replayed in its place; false
  // when it records nothing.
  bool replayDrawing(View& v);
  // Recorded drawing steps replayed in v's coordinates moved by offset.
  void replayOps(View& v, const std::vector<DrawOp>& ops, Point offset);
  // The same steps placed by a mapping from their coordinates to the canvas.
  void replayOps(const std::vector<DrawOp>& ops,
                 const std::function<QRectF(const Rect&)>& toCanvasRect);
  // A text view's glyphs drawn through its layout manager, with what it draws over them.
  void drawTextView(TextView& tv, const QRectF& r);
  // A text field, its text while it has the keyboard drawn through its field editor's
  // layout manager (when the editor holds what the field shows).
  void drawTextField(TextField& f, const QRectF& r);
  // The table's own background, or the standard one; nothing for a clear one.
  std::optional<QColor> tableBackground(TableView& t);
  void fillTableBackground(TableView& t, const QRectF& r);
  void drawTable(TableView& t);
  // A view that is in no window (a cell an outline's delegate made) drawn into r: its own
  // drawing, its text if it is a field, and its subviews at their frames.
  void drawDetached(View& v, const QRectF& r);
  // A table's header: each column's title over its width, the sort indicator of the
  // column that has one, the separators.
  void drawTableHeader(TableHeaderView& header, const QRectF& r);
  // A cell whose value is an image (an icon, a figure's thumbnail): the image in its own
  // proportions, never larger than it is, centred in the cell. False for another value.
  bool drawCellImage(const Value& value, const QRectF& cell);
  // A cell whose value is styled text (search hits marked): one line in its styles, in the
  // painter's pen where no colour is given. False for another value.
  bool drawCellStyledText(const Value& value, const QRectF& cell);
  // A cell of a column with a data cell: the cell is given the value and the row's
  // selection and draws itself. False when the column has no data cell it knows.
  bool drawCellThroughDataCell(TableView& t, const CanvasMap& canvas, TableColumn& column,
                               const Value& value, long c, long row);
  // A cell's styled text on one line from `at`, cut at the cell's rectangle `clip`.
  void drawCellLine(const AttributedString& s, QPointF at, const QRectF& clip);
  void drawImage(const Image& image, const QRectF& r);
  // Attributed text in its fonts, colours, underlines and shifts, wrapped to the width.
  void drawStyledText(const AttributedString& s, const QRectF& r);
  // Styled text on one line from r's top left, cut with an ellipsis at r's right edge.
  void drawStyledLine(const AttributedString& s, const QRectF& r);
  // formatRangesOf for the cells of this paint, which share a few sets of attributes.
  QList<QTextLayout::FormatRange> cellFormatRangesOf(const AttributedString& s);

  QPainter& p_;
  const Window& window_;
  double height_;
  CellTextLayouts* layouts_;
  const QRegion* region_;
  long cellsAsked_ = 0;
  // The view whose rectangle its superview has just filled in the colour it fills it with.
  const View* underFilled_ = nullptr;
  // Whether the canvas's whole units are whole pixels of the device.
  bool wholePixels_ = false;
  // The attributes (holding their fonts and colours while the paint lasts) and their format.
  std::vector<std::pair<Value::Dictionary, QTextCharFormat>> cellFormats_;
};

}  // namespace pf::qt
