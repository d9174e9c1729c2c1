/*
 * Draws a window's view tree with a QPainter, turning the window's upward y into the canvas's
 * downward one through height_. The frame starts in paint, which fills the window background where
 * no opaque view will cover it, then hands the content view to paintView. That clips to a view,
 * draws the control itself through drawOwn, replays the view's own drawing, and goes on to the
 * subviews. Cell and row views of an outline take a separate way, drawDetached, with rectangles
 * passed down from their parent. paint has to set wholePixels_ before paintView reads it, and
 * underFilled_ carries a hint from a clip view to its list.
 */
#include "platform/qt/src/ViewPainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

#include "pf/PreferenceStore.h"
#include "pf/Value.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Box.h"
#include "pf/ui/Button.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontCatalog.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/LayoutManager.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextFieldCell.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/EditedTextLayout.h"
#include "platform/qt/src/FieldPainter.h"

namespace pf::qt {

namespace {

// Converting between window and canvas coordinates needs this height, because the one counts y
// from the bottom and the other from the top. Without a content view it is worked out from the
// window's frame, so the conversion still has a height to use.
double contentHeightOf(const Window& w) {
  const View* content = w.contentView();
  return content ? content->frame().height() : w.contentRectForFrameRect(w.frame()).height();
}

// Both conditions count: the first responder of a window that is not the key window gets no focus
// ring, no text selection and the unemphasized list selection.
bool isFocused(const Window& w, const View& v) {
  return w.isKeyWindow() && w.firstResponder() == &v;
}

// Pixmaps of image files, read once per path.
QPixmap pixmapOfFile(const std::string& path) {
  // The path is the only key. A file that could not be read is kept as a null pixmap, so it is not
  // tried again, and a file changed on disk keeps its first picture until the process ends.
  static QHash<QString, QPixmap> cache;
  const QString key = QString::fromStdString(path);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, QPixmap(key));
  return *it;
}

// The colours controls are drawn in: text, disabled text, a field's background, frames.
struct ControlColors {
  QColor text, disabled, field, frame;
};

// The named colours are looked up again at each call, so a change of appearance shows in the next
// drawing. Callers unpack the result by position, which makes the order of the members part of the
// contract.
ControlColors controlColors() {
  return {ViewPainter::colorNamed("controlTextColor", Qt::black),
          ViewPainter::colorNamed("disabledControlTextColor", Qt::gray),
          ViewPainter::colorNamed("textBackgroundColor", Qt::white), QColor(170, 170, 170)};
}

// Qt's raster engine hands a fill of more than about a hundred lines to its thread pool.
// For a bar a few pixels wide, waking the pool costs more than the fill itself, and on a
// busy machine the frame waits for the pool's threads to be scheduled: a tall bar is filled
// in bands short enough to stay on this thread, split at whole pixels so that no line is
// blended twice.
void fillInBands(QPainter& p, const QRectF& r) {
  // drawRect uses the painter's current pen and brush, so the caller sets no pen first, or each
  // band would get an outline. A bar from 10.5 to 150 is drawn as 10.5 to 74, 74 to 138 and 138 to
  // 150: after the first band the inner edges are whole numbers. An empty rectangle draws nothing.
  constexpr double kBand = 64;
  for (double top = r.top(); top < r.bottom();) {
    const double bottom = std::min(r.bottom(), std::floor(top) + kBand);
    p.drawRect(QRectF(r.left(), top, r.width(), bottom - top));
    top = bottom;
  }
}

}  // namespace

// The content height is taken once, here. If the content view were resized between this and the
// drawing, everything would land shifted vertically. A null region means that no part of the
// window is left out.
ViewPainter::ViewPainter(QPainter& painter, const Window& window, CellTextLayouts* layouts,
                         const QRegion* region)
    : p_(painter),
      window_(window),
      height_(contentHeightOf(window)),
      layouts_(layouts),
      region_(region) {}

// The fallback serves when the name is unknown, not when the colour is transparent. A known colour
// is resolved for the application's current appearance, or the light one where there is no
// application yet.
QColor ViewPainter::colorNamed(const char* name, QColor fallback) {
  Ref<Color> c = Color::named(name);
  if (!c) return fallback;
  Application* app = Application::sharedIfAny();
  const auto k = c->components(app ? app->effectiveAppearance() : Appearance::Light);
  return QColor::fromRgbF(static_cast<float>(k.red), static_cast<float>(k.green),
                          static_cast<float>(k.blue), static_cast<float>(k.alpha));
}

// Copies UTF-16 units one for one with an explicit length, so an index in the model's string is
// the same index in the QString. Format ranges and selections rely on that.
QString ViewPainter::text(const String& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.length()));
}

// Works on its own copy and replaces characters without adding or removing any. "a", CR, LF, "b"
// becomes "a", U+200B, line separator, "b": still four characters, with one visible break.
// Dropping the CR instead would shift every format range behind it by one.
QString ViewPainter::lineBrokenText(QString q) {
  // Values of several lines come with the engine's line ends (CR), a pasted text's (LF or
  // CR LF): each is one line break, at the same index, so positions stay the model's.
  for (qsizetype i = 0; i < q.size(); ++i) {
    if (q[i] == QChar(u'\r')) {
      const bool pair = i + 1 < q.size() && q[i + 1] == QChar(u'\n');
      q[i] = pair ? QChar(0x200B) : QChar::LineSeparator;  // the pair breaks once, at its LF
    } else if (q[i] == QChar(u'\n')) {
      q[i] = QChar::LineSeparator;
    }
  }
  return q;
}

// The plain text of a cell's value, used when nothing else has drawn the cell. Integers are tested
// before reals, so they are written without going through a double. An attributed string gives its
// characters without the styles, and a value of another kind gives an empty text.
QString ViewPainter::valueText(const Value& v) {
  if (const std::string* s = v.ifString())
    return QString::fromUtf8(s->data(), qsizetype(s->size()));
  if (v.isInteger()) return QString::number(v.integerValue());
  if (v.isReal()) return QString::number(v.realValue());
  if (v.isObject())
    if (Ref<AttributedString> a = v.objectAs<AttributedString>()) return text(a->string());
  return {};
}

// Two opposite corners are converted and then sorted, because a flipped view or superview can swap
// which of them is the upper one. With a height of 100, a rectangle from y 10 to 30 in the window
// starts at 100 - 30 = 70 on the canvas and is 20 high.
QRectF ViewPainter::toCanvas(const View& v, const Rect& r) const {
  const Point a = v.convertPointTo(Point{r.minX(), r.minY()}, nullptr);
  const Point b = v.convertPointTo(Point{r.maxX(), r.maxY()}, nullptr);
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  return QRectF(x0, height_ - y1, x1 - x0, y1 - y0);
}

// The same conversion as toCanvas for many rectangles of one view, with path_ standing in for
// convertPointTo. The sorting and the flip have to stay equal to those in toCanvas, or a list's
// cells would not line up with its background.
ViewPainter::CanvasMap::CanvasMap(const View& v, double canvasHeight)
    : path_(v), height_(canvasHeight) {}

QRectF ViewPainter::CanvasMap::operator()(const Rect& r) const {
  const Point a = path_(Point{r.minX(), r.minY()});
  const Point b = path_(Point{r.maxX(), r.maxY()});
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  return QRectF(x0, height_ - y1, x1 - x0, y1 - y0);
}

// The conversion of toCanvas for callers that have a window but no painter object. It reads the
// content height at each call instead of using a stored one.
QRectF ViewPainter::rectOnCanvas(const Window& window, const View& v, const Rect& r) {
  const Point a = v.convertPointTo(Point{r.minX(), r.minY()}, nullptr);
  const Point b = v.convertPointTo(Point{r.maxX(), r.maxY()}, nullptr);
  const double height = contentHeightOf(window);
  return QRectF(std::min(a.x, b.x), height - std::max(a.y, b.y), std::abs(b.x - a.x),
                std::abs(b.y - a.y));
}

// The way back from canvas to window, for a point: only y is turned over. With a height of 100,
// canvas y 30 is window y 70.
Point ViewPainter::toWindow(const Window& window, double canvasX, double canvasY) {
  return Point{canvasX, contentHeightOf(window) - canvasY};
}

namespace {

// Glyph rectangles of the display's own layout, in the text container's coordinates.
class DisplayedGlyphGeometry : public LayoutManager::Geometry {
 public:
  // Keeps a reference to the layout, so the layout has to outlive this object. Both callers have
  // the layout in place for as long as the geometry is used.
  DisplayedGlyphGeometry(const EditedTextLayout& layout, QPointF container)
      : layout_(layout), container_(container) {}
  Rect glyphRect(std::size_t glyphIndex) const override {
    return inContainer(layout_.glyphRect(glyphIndex));
  }
  Rect lineFragmentRect(std::size_t glyphIndex) const override {
    return inContainer(layout_.lineRect(glyphIndex));
  }

 private:
  // The layout answers in canvas coordinates and the container's origin is taken off: a glyph at x
  // 105 with the container at 100 is reported at 5. Only the origin moves; the size stays, as both
  // sides have y running down.
  Rect inContainer(const QRectF& r) const {
    return Rect(r.x() - container_.x(), r.y() - container_.y(), r.width(), r.height());
  }
  const EditedTextLayout& layout_;
  QPointF container_;
};

}  // namespace

void ViewPainter::drawTextView(TextView& tv, const QRectF& r) {
  // Laid out as a click on it is found: the selection and the insertion point where the
  // model has them.
  const bool focused = isFocused(window_, tv);
  // Lines below what is in sight are not laid out.
  const double bottom = p_.hasClipping() ? p_.clipBoundingRect().bottom() : r.bottom();
  const EditedTextLayout layout(tv, r, p_.font(), {bottom, 0});
  const Point origin = tv.textContainerOrigin();
  const DisplayedGlyphGeometry geometry(layout, toCanvas(tv, Rect(origin, Size{})).topLeft());
  // Two kinds of output meet here. The callback paints the glyphs, selection and insertion point
  // straight onto p_, while whatever is drawn into this context is only recorded, and replayed
  // further down over the glyphs.
  GraphicsContext context(true);
  LayoutManager::Drawing drawing{
      context, &geometry, [&](Range, Point) {
        // Without focus an empty range is passed, so no selection shows. The insertion point needs
        // an editable view as well as focus.
        layout.draw(p_, focused ? tv.selectedRange() : Range{}, focused && tv.isEditable(),
                    colorNamed("textColor", Qt::black),
                    colorNamed("selectedTextBackgroundColor", QColor(179, 215, 255)));
      }};
  LayoutManager& manager = tv.layoutManager();
  {
    // The drawing refers to locals of this method, so the scope is closed in this block, before
    // they go. The range ends at what was laid out, since the layout holds nothing for glyphs
    // below that.
    LayoutManager::DrawingScope scope(manager, drawing);
    manager.drawGlyphsForGlyphRange_atPoint(Range{0, layout.laidOutLength()}, origin);
  }
  if (context.drawList().empty()) return;
  p_.save();
  // The recorded operations can reach outside the view, so they are cut to its rectangle.
  // Intersecting keeps the clip already set by the superviews.
  p_.setClipRect(r, Qt::IntersectClip);
  replayOps(tv, context.drawList(), origin);
  p_.restore();
}

void ViewPainter::drawTextField(TextField& f, const QRectF& r) {
  const auto [textColor, disabled, field, frame] = controlColors();
  FieldPainter::Palette palette{textColor,
                                disabled,
                                field,
                                frame,
                                colorNamed("placeholderTextColor", QColor(150, 150, 150)),
                                textColor,
                                colorNamed("selectedTextBackgroundColor", QColor(179, 215, 255))};
  const bool focused = isFocused(window_, f);
  TextView* editor = f.currentEditor();
  // The editor's layout manager takes part only if its text is exactly what the field displays.
  // Otherwise its glyph indexes would not fit the layout made from the field, and the field is
  // drawn without it.
  if (!focused || !editor || editor->string() != f.displayedString()) {
    FieldPainter(p_, palette).draw(f, r, focused);
    return;
  }
  LayoutManager& manager = editor->layoutManager();
  // FieldPainter does the layout and the field itself, and hands the glyph painting back as
  // paintGlyphs. The lambda runs that through the editor's layout manager, so what the manager
  // draws around the glyphs is recorded on the way.
  FieldPainter(p_, palette)
      .draw(f, r, true, &manager,
            [&](const EditedTextLayout& layout, const std::function<void()>& paintGlyphs) {
              // The editor's container starts where the (scrolled) text does.
              const QPointF container = layout.textOrigin();
              const DisplayedGlyphGeometry geometry(layout, container);
              GraphicsContext context(true);
              LayoutManager::Drawing drawing{context, &geometry,
                                             [&](Range, Point) { paintGlyphs(); }};
              {
                LayoutManager::DrawingScope scope(manager, drawing);
                // The text starts at the zero point here, unlike in drawTextView, since the
                // geometry has already taken the container's origin off. The replay below adds it
                // back: 5 in the container becomes 105 on the canvas when the container is at 100.
                manager.drawGlyphsForGlyphRange_atPoint(Range{0, layout.laidOutLength()}, Point{});
              }
              if (context.drawList().empty()) return;
              p_.save();
              p_.setClipRect(EditedTextLayout::fieldTextRect(f, r), Qt::IntersectClip);
              replayOps(context.drawList(), [&](const Rect& at) {
                return QRectF(container.x() + at.minX(), container.y() + at.minY(), at.width(),
                              at.height());
              });
              p_.restore();
            });
}

void ViewPainter::paint() {
  // The settings a drawing reads for each cell are the same for the whole frame.
  const PreferenceStore::Steady steady;
  const QRect device(0, 0, p_.device()->width(), p_.device()->height());
  const QColor background = colorNamed("windowBackgroundColor", QColor(238, 238, 238));
  View* content = window_.contentView();
  if (!content) {
    p_.fillRect(device, background);
    return;
  }
  // The window's background only where no view paints over it opaquely: a list fills its
  // whole rectangle anyway. Only where the canvas's whole units are whole pixels (no
  // fractional scale) are the pixels a fill covers known here.
  const QTransform& toDevice = p_.deviceTransform();
  auto whole = [](double d) { return d == std::round(d); };
  // A scale of 2 passes and one of 1.5 does not; rotation and shear are excluded by the type. When
  // this is false nothing is taken out of the background fill, which costs some double painting
  // but leaves no gap. paintView reads the flag too.
  wholePixels_ = toDevice.type() <= QTransform::TxScale && whole(toDevice.m11()) &&
                 whole(toDevice.m22()) && whole(toDevice.dx()) && whole(toDevice.dy());
  // The background is confined to the region being redrawn and the device, then the parts covered
  // by opaque views are cut out. Filling what remains piece by piece spares painting those pixels
  // twice.
  QRegion exposed = region_ ? *region_ & device : QRegion(device);
  if (wholePixels_) {
    QRegion covered;
    addOpaquelyFilled(*content, QRectF(device), covered);
    exposed -= covered;
  }
  for (const QRect& r : exposed)
    p_.fillRect(r, background);
  // This frame answers every request to be drawn made so far: a view that asks again (its
  // setNeedsDisplay reports only a change of the flag) is drawn again.
  content->visit([](View& v) { v.setNeedsDisplay(false); });
  paintView(*content);
}

// A promise that drawOwn will fill the view's whole rectangle with alpha 255. paint leaves the
// window background out on the strength of it, so a change to a fill in drawOwn has to be made
// here too. Answering false is the cautious choice, as it only costs an extra fill.
bool ViewPainter::fillsOpaquely(View& v) {
  // As drawOwn starts each of them.
  auto opaque = [](const std::optional<QColor>& c) { return c && c->alpha() == 255; };
  // A clip view fills itself only for a list. With any other document it answers false, and the
  // search goes on into its subviews.
  if (auto* clip = dynamic_cast<ClipView*>(&v)) {
    auto* t = dynamic_cast<TableView*>(clip->documentView());
    return t && opaque(tableBackground(*t));
  }
  if (auto* t = dynamic_cast<TableView*>(&v)) return opaque(tableBackground(*t));
  if (dynamic_cast<TextView*>(&v)) return opaque(controlColors().field);
  if (dynamic_cast<TableHeaderView*>(&v))
    return opaque(colorNamed("controlBackgroundColor", QColor(250, 250, 250)));
  if (auto* box = dynamic_cast<Box*>(&v))
    return box->boxType() == Box::BoxType::Custom && box->fillColor() &&
           opaque(colorOf(*box->fillColor()));
  return false;
}

void ViewPainter::addOpaquelyFilled(View& v, const QRectF& within, QRegion& covered) {
  // What paintView draws of v: not when hidden, cut to its superviews' rectangles.
  if (v.isHidden()) return;
  // The rectangle shrinks on the way down: each level is cut to what its superview shows, as the
  // clip does in paintView. A view scrolled half out of sight counts for its visible half.
  const QRectF r = toCanvas(v, v.bounds()) & within;
  if (r.isEmpty() || (region_ && !region_->intersects(r.toAlignedRect()))) return;
  if (fillsOpaquely(v)) {
    // The pixels wholly inside, which the fill covers however its edges are rounded; what is
    // in v is drawn inside them too.
    const QRect inside(QPoint(int(std::ceil(r.left())), int(std::ceil(r.top()))),
                       QPoint(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1));
    if (inside.isValid()) covered += inside;
    return;
  }
  for (const Ref<View>& sub : v.subviews())
    addOpaquelyFilled(*sub, r, covered);
}

void ViewPainter::paintView(View& v) {
  // The hint is taken and cleared in one step, before the early returns. It thus holds for the
  // very next view painted and can't reach a later one, even if that next view is hidden or out of
  // sight.
  const bool underFilled = std::exchange(underFilled_, nullptr) == &v;
  if (v.isHidden()) return;
  const QRectF r = toCanvas(v, v.bounds());
  // QPainter also reports an empty rectangle when no clip is set, so an empty one is not taken as
  // a reason to skip the view.
  if (!p_.clipBoundingRect().isEmpty() && !p_.clipBoundingRect().intersects(r)) return;
  // Everything the view draws is clipped to its rectangle.
  if (region_ && !region_->intersects(r.toAlignedRect())) return;
  // The matching restore at the end also brings back pen and brush, so nothing a view sets leaks
  // into its siblings. Subviews are drawn inside this pair and so inherit the clip.
  p_.save();
  p_.setClipRect(r, Qt::IntersectClip);
  drawOwn(v, r, underFilled);
  // Anything the clip view drew over its own fill has to be covered again by the list's fill, so
  // the shortcut below is not taken then.
  const bool drew = replayDrawing(v);
  // A list's clip view fills its rectangle in the list's background, which the list, its
  // first subview, fills again: in an opaque colour on whole pixels the second fill
  // changes none.
  if (auto* clip = dynamic_cast<ClipView*>(&v); clip && !drew && !v.subviews().empty()) {
    auto* t = dynamic_cast<TableView*>(clip->documentView());
    const std::optional<QColor> color = t ? tableBackground(*t) : std::nullopt;
    // The list must be the first subview, since the hint goes to the next view painted. An edge at
    // a fraction of a pixel, or a colour that is not opaque, would blend with what is there, and
    // leaving out the second fill would change the picture.
    if (t && v.subviews().front().get() == t && color && color->alpha() == 255 && wholePixels_ &&
        r == QRectF(r.toRect()))
      underFilled_ = t;
  }
  // A tab view shows its selected tab's view only, which is its subview already.
  for (const Ref<View>& sub : v.subviews())
    paintView(*sub);
  underFilled_ = nullptr;
  // Scrollers and the focus frame come after the subviews, or the content would be painted over
  // them. A list gets no frame: its focus shows in the colour of the selected rows.
  if (auto* scroll = dynamic_cast<ScrollView*>(&v)) drawScroller(*scroll);
  if (isFocused(window_, v) && !dynamic_cast<TableView*>(&v)) {
    p_.setPen(QPen(colorNamed("keyboardFocusIndicatorColor", QColor(80, 140, 230)), 2));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(r.adjusted(1, 1, -1, -1));
  }
  p_.restore();
}

void ViewPainter::drawScroller(ScrollView& scroll) {
  // Over the content's right edge and foot, as the desktops' overlay scroll bars.
  p_.setPen(Qt::NoPen);
  const std::optional<Rect> track = scroll.verticalScrollerRect();
  const std::optional<Rect> knob = scroll.verticalKnobRect();
  if (track && knob) {
    p_.setBrush(QColor(0, 0, 0, 18));
    // The track runs along the whole height and is only a few pixels wide, which is the case the
    // bands are made for. The pen was switched off above, as they require.
    fillInBands(p_, toCanvas(scroll, *track));
    p_.setBrush(QColor(0, 0, 0, 110));
    const QRectF k = toCanvas(scroll, *knob).adjusted(2, 1, -2, -1);
    // A radius of half the width gives the knob fully round ends. The horizontal knob uses half
    // its height for the same reason.
    p_.drawRoundedRect(k, k.width() / 2, k.width() / 2);
  }
  const std::optional<Rect> sideways = scroll.horizontalScrollerRect();
  const std::optional<Rect> sidewaysKnob = scroll.horizontalKnobRect();
  if (sideways && sidewaysKnob) {
    p_.setBrush(QColor(0, 0, 0, 18));
    p_.drawRect(toCanvas(scroll, *sideways));
    p_.setBrush(QColor(0, 0, 0, 110));
    const QRectF k = toCanvas(scroll, *sidewaysKnob).adjusted(1, 2, -1, -2);
    p_.drawRoundedRect(k, k.height() / 2, k.height() / 2);
  }
}

QPixmap ViewPainter::pixmapOf(const Image& image) {
  return pixmapOfFile(image.filePath());
}

// Fits the picture into r without distorting it and centres it. A 100 by 50 picture in a 40 by 40
// rectangle becomes 40 by 20, with 10 free above and below. Smaller pictures are enlarged too. A
// picture that could not be read draws nothing.
void ViewPainter::drawImage(const Image& image, const QRectF& r) {
  const QPixmap px = pixmapOfFile(image.filePath());
  if (px.isNull()) return;
  QSizeF s = px.size();
  s.scale(r.size(), Qt::KeepAspectRatio);
  p_.drawPixmap(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(),
                       s.height()),
                px, QRectF(px.rect()));
}

// The first matching type wins and ends the method, so a more specific type has to be tested
// before a more general one. What is drawn here lies under the view's own drawing and its
// subviews. The opaque fills are mirrored in fillsOpaquely.
void ViewPainter::drawOwn(View& v, const QRectF& r, bool underFilled) {
  const auto [textColor, disabled, field, frame] = controlColors();

  if (auto* clip = dynamic_cast<ClipView*>(&v)) {
    // A list's clip view shows the list's background below its last row.
    if (auto* t = dynamic_cast<TableView*>(clip->documentView())) fillTableBackground(*t, r);
    return;
  }
  if (auto* t = dynamic_cast<TableView*>(&v)) {
    // The clip view has just filled these pixels in the same colour when underFilled is set; the
    // rows are drawn either way.
    if (!underFilled) fillTableBackground(*t, r);
    drawTable(*t);
    return;
  }
  if (auto* header = dynamic_cast<TableHeaderView*>(&v)) {
    drawTableHeader(*header, r);
    return;
  }
  if (auto* tv = dynamic_cast<TextView*>(&v)) {
    p_.fillRect(r, field);
    drawTextView(*tv, r);
    return;
  }
  if (auto* f = dynamic_cast<TextField*>(&v)) {
    drawTextField(*f, r);
    return;
  }
  // Tested before Button, because one object can be both and would otherwise be drawn as a plain
  // push button.
  if (auto* pop = dynamic_cast<PopUpButton*>(&v)) {
    p_.setPen(frame);
    p_.setBrush(QColor(250, 250, 250));
    // A line one pixel wide is centred on its path, so moving the path in by half a pixel puts the
    // line on whole pixels inside the view. The other frames in this method and the buttons do the
    // same.
    p_.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p_.setPen(pop->isEnabled() ? textColor : disabled);
    // The title ends 18 short of the right edge to leave room for the triangle, which is drawn
    // separately and ends 6 from that edge.
    p_.drawText(r.adjusted(8, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter,
                text(pop->titleOfSelectedItem()));
    p_.drawText(r.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, QString(QChar(0x25BE)));
    return;
  }
  if (auto* b = dynamic_cast<Button*>(&v)) {
    drawButton(*b, r);
    return;
  }
  if (auto* seg = dynamic_cast<SegmentedControl*>(&v)) {
    drawSegmentedControl(*seg, r);
    return;
  }
  if (auto* progress = dynamic_cast<ProgressIndicator*>(&v)) {
    drawProgressIndicator(*progress, r);
    return;
  }
  if (auto* box = dynamic_cast<Box*>(&v)) {
    // A custom box with a fill colour has no frame; one without a colour falls through and gets
    // the frame like other boxes.
    if (box->boxType() == Box::BoxType::Custom && box->fillColor()) {
      p_.fillRect(r, colorOf(*box->fillColor()));
      return;
    }
    p_.setPen(frame);
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    return;
  }
  if (auto* split = dynamic_cast<SplitView*>(&v)) drawSplitDividers(*split);
}

// Serves buttons in a window, through drawOwn, and bordered ones inside cell views, through
// drawDetached.
void ViewPainter::drawButton(Button& b, const QRectF& r) {
  const auto [textColor, disabled, field, frame] = controlColors();
  const QColor c = b.isEnabled() ? textColor : disabled;
  const ButtonType type = b.buttonType();
  if (type == ButtonType::Switch || type == ButtonType::Radio) {
    // The mark is 14 square with its left edge at 2, so it ends at 16 and the title, starting at
    // 20, keeps a gap of 4.
    const QRectF box(r.left() + 2, r.center().y() - 7, 14, 14);
    p_.setPen(frame);
    p_.setBrush(b.state() == OnState ? QColor(80, 140, 230) : field);
    if (type == ButtonType::Radio)
      p_.drawEllipse(box);
    else
      p_.drawRoundedRect(box, 3, 3);
    if (b.state() != OffState) {
      p_.setPen(QPen(Qt::white, 2));
      if (b.state() == MixedState)
        p_.drawLine(QPointF(box.left() + 3, box.center().y()),
                    QPointF(box.right() - 3, box.center().y()));
      else if (type == ButtonType::Switch)
        p_.drawPolyline(QPolygonF({QPointF(box.left() + 3, box.center().y()),
                                   QPointF(box.center().x() - 1, box.bottom() - 3),
                                   QPointF(box.right() - 3, box.top() + 3)}));
    }
    p_.setPen(c);
    p_.drawText(r.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text(b.title()));
    return;
  }
  // Momentary buttons are drawn as off even when their state is on. This one flag also decides the
  // background, the alternate image and the alternate title, so those three agree.
  const bool on = b.state() == OnState && type != ButtonType::MomentaryPushIn &&
                  type != ButtonType::MomentaryLight && type != ButtonType::MomentaryChange;
  if (b.isBordered()) {
    p_.setPen(frame);
    p_.setBrush(on ? QColor(200, 200, 200) : QColor(252, 252, 252));
    p_.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  }
  Image* image = on && b.alternateImage() ? b.alternateImage() : b.image();
  // The picture is shown only when there is no title; a button with both shows its title. The tint
  // below colours the title, and only while the button is enabled.
  if (image && b.title().empty()) {
    drawImage(*image, r.adjusted(2, 2, -2, -2));
  } else {
    p_.setPen(b.isEnabled() && b.contentTintColor() ? colorOf(*b.contentTintColor()) : c);
    p_.drawText(r, Qt::AlignCenter,
                text(on && !b.alternateTitle().empty() ? b.alternateTitle() : b.title()));
  }
}

// Segments with a width of their own keep it, and the others share the rest equally. In a control
// 200 wide with widths 50, 0 and 0, each of the two open segments gets 75. If the fixed ones
// already fill the control, the open ones get no width.
void ViewPainter::drawSegmentedControl(SegmentedControl& seg, const QRectF& r) {
  const auto [textColor, disabled, field, frame] = controlColors();
  const std::size_t n = seg.segmentCount();
  double fixed = 0;
  std::size_t flexible = 0;
  for (std::size_t i = 0; i < n; ++i) {
    fixed += seg.widthForSegment(i);
    if (seg.widthForSegment(i) <= 0) ++flexible;
  }
  // Testing flexible first avoids a division by zero when all segments have widths of their own.
  const double share = flexible ? std::max(0.0, r.width() - fixed) / double(flexible) : 0;
  double x = r.left();
  for (std::size_t i = 0; i < n; ++i) {
    const double w = seg.widthForSegment(i) > 0 ? seg.widthForSegment(i) : share;
    const QRectF s(x, r.top(), w, r.height());
    p_.setPen(frame);
    // Compared as signed numbers, so a negative selection matches no segment.
    p_.setBrush(long(i) == seg.selectedSegment() ? QColor(200, 200, 200) : QColor(252, 252, 252));
    p_.drawRect(s.adjusted(0.5, 0.5, -0.5, -0.5));
    p_.setPen(seg.isEnabledForSegment(i) ? textColor : disabled);
    p_.drawText(s, Qt::AlignCenter, text(seg.labelForSegment(i)));
    x += w;
  }
}

void ViewPainter::drawProgressIndicator(ProgressIndicator& progress, const QRectF& r) {
  const auto [textColor, disabled, field, frame] = controlColors();
  // Leaves a bar 6 high in the middle: with a height of 20 the inset is 7 above and below.
  const QRectF bar = r.adjusted(1, r.height() / 2 - 3, -1, -(r.height() / 2 - 3));
  p_.setPen(frame);
  p_.setBrush(field);
  p_.drawRoundedRect(bar, 3, 3);
  const double span = progress.maxValue() - progress.minValue();
  // An indeterminate bar is filled while it runs; stopped, it is an empty track.
  const double part =
      progress.isIndeterminate()
          ? (progress.isAnimating() ? 1 : 0)
          : (span <= 0
                 ? 1
                 : std::clamp((progress.doubleValue() - progress.minValue()) / span, 0.0, 1.0));
  p_.setBrush(QColor(80, 140, 230));
  p_.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * part, bar.height()), 3, 3);
}

void ViewPainter::drawSplitDividers(SplitView& split) {
  const auto& panes = split.subviews();
  const Ref<Color> own = split.dividerColor();
  const QColor divider = own ? colorOf(*own) : colorNamed("separatorColor", QColor(200, 200, 200));
  // Written as i + 1 < size because size - 1 would wrap round for a split view without panes.
  // Three panes have two dividers.
  for (std::size_t i = 0; i + 1 < panes.size(); ++i) {
    const double at = split.positionOfDividerAtIndex(long(i));
    const double t = split.dividerThickness();
    const Rect b = split.bounds();
    // The divider is built in the split view's own coordinates, and toCanvas does the turning
    // over. A vertical split has upright dividers, so the position is an x there and a y
    // otherwise.
    const Rect d =
        split.isVertical() ? Rect(at, b.minY(), t, b.height()) : Rect(b.minX(), at, b.width(), t);
    p_.fillRect(toCanvas(split, d), divider);
  }
}

// Only attributes that are present and of the expected type are put in the format. What is left
// out comes from the font and pen of the painter that draws the layout.
QTextCharFormat ViewPainter::formatOf(const Value::Dictionary& attributes) {
  QTextCharFormat format;
  if (auto it = attributes.find(FontAttributeName); it != attributes.end())
    if (Ref<Font> f = it->second.objectAs<Font>()) {
      // A point of the model is a pixel of the display.
      QFont font;
      // The system family is not named, so the painter's own family stays in force. This works
      // together with FontPropertiesSpecifiedOnly below, which passes on just the properties set
      // here.
      if (f->familyName() != FontCatalog::SystemFamily)
        font.setFamily(QString::fromStdString(f->familyName()));
      // QFont does not accept a pixel size of 0, so a tiny font is kept at 1: 12.6 becomes 13, and
      // 0.3 becomes 1.
      font.setPixelSize(std::max(1, int(std::lround(f->pointSize()))));
      font.setBold(f->isBold());
      font.setItalic(f->isItalic());
      format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    }
  auto colour = [&](const char* key) -> std::optional<QColor> {
    auto it = attributes.find(key);
    if (it == attributes.end()) return std::nullopt;
    Ref<Color> c = it->second.objectAs<Color>();
    if (!c) return std::nullopt;
    Application* app = Application::sharedIfAny();
    const auto k = c->components(app ? app->effectiveAppearance() : Appearance::Light);
    return QColor::fromRgbF(float(k.red), float(k.green), float(k.blue), float(k.alpha));
  };
  if (auto c = colour(ForegroundColorAttributeName)) format.setForeground(*c);
  if (auto c = colour(BackgroundColorAttributeName)) format.setBackground(*c);
  if (auto it = attributes.find(UnderlineStyleAttributeName);
      it != attributes.end() && it->second.integerValue() != 0)
    format.setFontUnderline(true);
  if (auto it = attributes.find(SuperscriptAttributeName); it != attributes.end()) {
    // Only the sign is used: a shift of 2 looks the same as one of 1, and 0 leaves the text on the
    // line.
    const auto shift = it->second.integerValue();
    if (shift > 0) format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (shift < 0) format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  }
  return format;
}

// The start of a run is the sum of the lengths before it. A run without attributes adds no range
// but still moves the start: a plain run of 3 and a bold one of 4 give the single range from 3, 4
// long. The ranges fit only a text that kept its indexes.
QList<QTextLayout::FormatRange> ViewPainter::formatRangesOf(const AttributedString& s) {
  QList<QTextLayout::FormatRange> ranges;
  int start = 0;
  for (const AttributedString::Run& run : s.runs()) {
    if (!run.attributes.empty())
      ranges.append(QTextLayout::FormatRange{start, int(run.length), formatOf(run.attributes)});
    start += int(run.length);
  }
  return ranges;
}

// Draws attributed text wrapped over several lines from the top left of r. Nothing is clipped
// here, so the caller's clip cuts whatever reaches past the rectangle.
void ViewPainter::drawStyledText(const AttributedString& s, const QRectF& r) {
  QTextLayout layout(lineBrokenText(text(s.string())), p_.font());
  layout.setFormats(formatRangesOf(s));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A width of at least 1 keeps the line breaking going in a column that has been made very
    // narrow.
    line.setLineWidth(std::max(1.0, r.width()));
    line.setPosition(QPointF(0, y));
    y += line.height();
    // Stops once the text is more than one line past the foot. In a height of 30 with lines of 14,
    // y goes 14, 28, 42, 56 and the fourth line is the last, so long texts are not laid out in
    // full.
    if (y > r.height() + line.height()) break;
  }
  layout.endLayout();
  p_.setPen(colorNamed("textColor", Qt::black));
  layout.draw(&p_, r.topLeft());
}

void ViewPainter::drawStyledLine(const AttributedString& s, const QRectF& r) {
  // Line ends show as spaces, at the same index, so the runs' ranges still fit.
  QString whole = text(s.string());
  for (QChar& c : whole)
    if (c == QChar(u'\r') || c == QChar(u'\n') || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      c = QChar(u' ');
  QList<QTextLayout::FormatRange> formats = formatRangesOf(s);
  // Cut where the text's own font (its first run's) passes the edge.
  QFont font = p_.font();
  if (!formats.isEmpty() && formats.first().start == 0)
    font = formats.first().format.font().resolve(p_.font());
  const QString shown =
      QFontMetricsF(font).elidedText(whole, Qt::ElideRight, std::max(0.0, r.width()));
  if (shown.isEmpty()) return;
  // If the ellipsis took the place of exactly one character, the sizes are equal and the ranges
  // fit as they are.
  if (shown.size() < whole.size()) {
    // The runs past the cut go; the one it falls in takes the ellipsis too.
    const int kept = int(shown.size());
    QList<QTextLayout::FormatRange> cut;
    for (QTextLayout::FormatRange range : formats) {
      // With a one-character ellipsis, kept - 1 is its index. If 6 characters are shown, the
      // ellipsis is at 5: a run from 3 of length 5 is cut to 3 and covers it, while a run starting
      // at 5 or later is dropped.
      if (range.start >= kept - 1) break;
      range.length = std::min(range.length, kept - range.start);
      cut.append(range);
    }
    // A run that ended just before the ellipsis is lengthened by one. In the example, a run from 3
    // of length 2 ends at 5 and becomes 3 long, so the ellipsis takes its style.
    if (!cut.isEmpty() && cut.back().start + cut.back().length == kept - 1) ++cut.back().length;
    formats = cut;
  }
  QTextLayout layout(shown, p_.font());
  layout.setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setPosition(QPointF(0, 0));
  layout.endLayout();
  if (!line.isValid()) return;
  p_.save();
  // The cut was measured with one font, so runs in a wider font can still pass the edge and are
  // clipped here. The clip may be taller than r, so a line higher than its cell is not cut at r's
  // foot; an outer clip still holds.
  p_.setClipRect(QRectF(r.left(), r.top(), r.width(), std::max(r.height(), line.height())),
                 Qt::IntersectClip);
  p_.setPen(colorNamed("textColor", Qt::black));
  layout.draw(&p_, r.topLeft());
  p_.restore();
}

// Draws a cell or row view at a rectangle given by the caller, without asking where the view sits
// in the window. The view's own drawing comes first, then the text field or button, then the
// subviews, each cut to its parent's rectangle.
void ViewPainter::drawDetached(View& v, const QRectF& r) {
  if (v.isHidden()) return;
  const double height = v.bounds().height();
  // v's own coordinates (flipped or not) to the canvas, its top left at r's.
  auto toRect = [&](const Rect& in) {
    // In an unflipped view 20 high, something from y 2 to 12 has its top at 20 - 12 = 8 below r's
    // top.
    const double top = v.isFlipped() ? in.minY() : height - in.maxY();
    return QRectF(r.left() + in.minX(), r.top() + top, in.width(), in.height());
  };
  p_.save();
  p_.setClipRect(r, Qt::IntersectClip);
  GraphicsContext context(v.isFlipped());
  v.drawRect(context, v.bounds());
  if (!context.drawList().empty()) replayOps(context.drawList(), toRect);
  if (auto* field = dynamic_cast<TextField*>(&v)) drawTextField(*field, r);
  // A button inside a cell view (a row's own button) is drawn as one in a window, unless
  // it draws itself.
  if (auto* button = dynamic_cast<Button*>(&v); button && button->isBordered() &&
                                                context.drawList().empty() &&
                                                !dynamic_cast<PopUpButton*>(&v))
    drawButton(*button, r);
  for (const Ref<View>& sub : v.subviews())
    drawDetached(*sub, toRect(sub->frame()));
  p_.restore();
}

// No value means that nothing is to be filled: the list has a colour of its own that is fully
// transparent. A partly transparent colour is returned, so callers that need an opaque fill test
// the alpha themselves.
std::optional<QColor> ViewPainter::tableBackground(TableView& t) {
  if (Color* own = t.backgroundColor()) {
    const QColor color = colorOf(*own);
    if (color.alpha() > 0) return color;
    return std::nullopt;
  }
  return controlColors().field;
}

void ViewPainter::fillTableBackground(TableView& t, const QRectF& r) {
  if (const std::optional<QColor> color = tableBackground(t)) p_.fillRect(r, *color);
}

void ViewPainter::drawTable(TableView& t) {
  const long rows = t.numberOfRows();
  if (rows <= 0 || t.tableColumns().empty()) return;
  auto* outline = dynamic_cast<OutlineView*>(&t);
  // An outline is its own data source, turning rows into items; a plain table has the one it was
  // given.
  TableViewDataSource* source = outline ? static_cast<TableViewDataSource*>(outline)
                                        : dynamic_cast<TableViewDataSource*>(t.dataSource());
  if (!source) return;
  // Only the rows the clip view shows are asked for.
  Rect visible = t.bounds();
  if (auto* clip = dynamic_cast<ClipView*>(t.superview())) visible = clip->documentVisibleRect();
  // Rows may have heights of their own: the table says which rows the rectangle crosses.
  const long first = visible.minY() <= 0 ? 0 : t.rowAtPoint(Point{0, visible.minY()});
  if (first < 0) return;
  // The half pixel keeps a row that merely touches the lower edge out: with rows 20 high and a
  // visible bottom at 100, the point 99.5 gives row 4 instead of 5. With no row there, free space
  // follows the rows and the last one ends the range.
  const long underBottom = t.rowAtPoint(Point{0, std::max(0.0, visible.maxY() - 0.5)});
  const long last = underBottom < 0 ? rows - 1 : underBottom;

  // A selection colour set on the table replaces the standard fill only; the colour of the
  // selected text still follows the focus.
  const Ref<Color> ownSelection = t.selectionBackgroundColor(isFocused(window_, t));
  const QColor selected =
      ownSelection ? colorOf(*ownSelection)
      : isFocused(window_, t)
          ? colorNamed("selectedContentBackgroundColor", QColor(0, 99, 225))
          : colorNamed("unemphasizedSelectedContentBackgroundColor", QColor(220, 220, 220));
  const QColor selectedText =
      isFocused(window_, t) ? QColor(Qt::white) : colorNamed("textColor", Qt::black);
  const QColor textColor = colorNamed("textColor", Qt::black);
  const QFontMetricsF metrics(p_.font());
  // Every cell's rectangle goes up the same views.
  const CanvasMap canvas(t, height_);
  const auto& columns = t.tableColumns();
  std::vector<TextFieldCell*> textCells;
  if (!outline)
    for (const auto& column : columns)
      if (auto* cell = dynamic_cast<TextFieldCell*>(column->dataCell())) textCells.push_back(cell);
  // Only the columns the clip view shows: a cell out of sight would be read, laid out and
  // then cut away whole.
  std::vector<std::size_t> inSight;
  inSight.reserve(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const Rect span = t.rectOfColumn(long(c));
    if (span.maxX() >= visible.minX() && span.minX() <= visible.maxX()) inSight.push_back(c);
  }
  // Each beginDrawingRows is matched by an endDrawingRows after the rows. Leaving the method from
  // inside the row loop would skip the second one.
  for (TextFieldCell* cell : textCells)
    cell->beginDrawingRows(t);
  for (long row = first; row <= last; ++row) {
    const bool isSelected = t.isRowSelected(row);
    // An outline's delegate may give a row its own view (its background) and cells.
    if (outline)
      if (View* rowView = outline->rowViewAtRow_makeIfNecessary(row, true))
        drawDetached(*rowView, canvas(t.rectOfRow(row)));
    // Drawn over the row view, whose background would otherwise hide the selection, and under the
    // cells.
    if (isSelected) p_.fillRect(canvas(t.rectOfRow(row)), selected);
    // Set again for each row; the outline's triangle and the plain cell text both use this pen.
    p_.setPen(isSelected ? selectedText : textColor);
    for (const std::size_t c : inSight) {
      QRectF cell = canvas(t.frameOfCellAtColumn_row(long(c), row));
      View* cellView =
          outline ? outline->viewAtColumn_row_makeIfNecessary(long(c), row, true) : nullptr;
      if (outline && c == 0) {
        // At level 2 with 16 per level the indent is 32, and the text area starts 32 + 14 = 46
        // from the cell's left. Items without a triangle get the same indent, so titles on one
        // level line up.
        const double indent = double(outline->levelForRow(row)) * outline->indentationPerLevel();
        Object* item = outline->itemAtRow(row);
        if (outline->isExpandable(item)) {
          // Where the outline puts its disclosure triangle.
          const Rect frame = outline->frameOfOutlineCellAtRow(row);
          const QRectF tri = frame.width() > 0
                                 ? canvas(frame)
                                 : QRectF(cell.left() + indent, cell.top(), 12, cell.height());
          // The saved state keeps the triangle's own colour from carrying over to the row's text.
          p_.save();
          if (const Ref<Color> own = outline->disclosureColor()) p_.setPen(colorOf(*own));
          p_.drawText(tri, Qt::AlignCenter,
                      QString(QChar(outline->isItemExpanded(item) ? 0x25BE : 0x25B8)));
          p_.restore();
        }
        // A cell view places its own content past the triangle.
        if (!cellView) cell.adjust(indent + 14, 0, 0, 0);
      }
      if (cellView) {
        ++cellsAsked_;
        drawDetached(*cellView, cell);
        continue;
      }
      // Asked only when no view stands for the cell, as a cell view brings its own content.
      const Value value = source->tableView_objectValueForTableColumn_row(t, *columns[c], row);
      ++cellsAsked_;
      // Tried in this order until one reports that it has drawn the cell. What is left is drawn as
      // a single line of plain text. Outlines skip the data cell.
      if ((!outline && drawCellThroughDataCell(t, canvas, *columns[c], value, long(c), row)) ||
          drawCellImage(value, cell) || drawCellStyledText(value, cell))
        continue;
      // The 4 is the inset of 2 on both sides used in the next line; the two have to agree, or the
      // text would be shortened too early or too late.
      const QString s = metrics.elidedText(valueText(value), Qt::ElideRight, cell.width() - 4);
      p_.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, s);
    }
  }
  for (TextFieldCell* cell : textCells)
    cell->endDrawingRows();
  // The grid between the cells of the rows shown.
  if (const unsigned grid = t.gridStyleMask()) {
    p_.save();
    p_.setPen(QPen(colorNamed("gridColor", QColor(204, 204, 204)), 1));
    const QRectF top = canvas(t.rectOfRow(first));
    const QRectF bottom = canvas(t.rectOfRow(last));
    if (grid & TableView::GridLineSolidHorizontal)
      for (long row = first; row <= last; ++row) {
        const QRectF r = canvas(t.rectOfRow(row));
        p_.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
      }
    if (grid & TableView::GridLineSolidVertical)
      for (long c = 0; c < long(t.tableColumns().size()); ++c) {
        const QRectF col = canvas(t.rectOfColumn(c));
        p_.drawLine(QPointF(col.right(), std::min(top.top(), bottom.top())),
                    QPointF(col.right(), std::max(top.bottom(), bottom.bottom())));
      }
    p_.restore();
  }
  // Where a drag over the table would drop: a frame round the row, or a line above it.
  if (const long drop = t.dropRow(); drop >= 0) {
    const QRectF row = canvas(t.rectOfRow(drop));
    p_.save();
    p_.setPen(QPen(colorNamed("selectedContentBackgroundColor", QColor(0, 99, 225)), 2));
    p_.setBrush(Qt::NoBrush);
    if (t.dropOperation() == TableViewDropOperation::On)
      p_.drawRect(row.adjusted(1, 1, -1, -1));
    else
      p_.drawLine(QPointF(row.left(), row.top() + 1), QPointF(row.right(), row.top() + 1));
    p_.restore();
  }
}

}  // namespace pf::qt
