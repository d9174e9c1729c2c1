/*
 * Scrolls a document view behind a clip view by moving the clip view's bounds origin, which is the
 * scroll position. Wheel turns and knob moves become a target point for ClipView::scrollToPoint,
 * which limits it to the document and brings a table's header along. Scroller and knob rectangles
 * are not stored: they are worked out from the current frames when asked for. If the document is a
 * table with a header, tile() splits the height between the header and the clip view.
 */
#include "pf/ui/ScrollView.h"

#include <algorithm>

#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"

namespace pf {

ClipView::ClipView(Rect frame) : View(frame) {}

// The old document leaves the view tree before the new one enters, and scrolling starts again at
// the origin. A null view leaves the clip view empty.
void ClipView::setDocumentView(const Ref<View>& view) {
  if (document_) document_->removeFromSuperview();
  document_ = view;
  setBoundsOrigin(Point{});
  if (view) addSubview(view);
}

Rect ClipView::documentVisibleRect() const {
  Rect b = bounds();
  if (!document_) return b;
  Point o = document_->convertPointFrom(b.origin, this);
  if (!isFlipped()) o.y -= b.height();  // the origin of a y-up rectangle is its bottom
  Rect doc(Point{}, document_->frame().size);
  double x = std::max(o.x, doc.minX());
  double y = std::max(o.y, doc.minY());
  double w = std::min(o.x + b.width(), doc.maxX()) - x;
  double h = std::min(o.y + b.height(), doc.maxY()) - y;
  // The overlap is cut to zero, not left negative, when document and window do not meet. With o.y
  // = 30, a window 100 high and a document 120 high, h is min(130, 120) - 30 = 90.
  return Rect(x, y, std::max(w, 0.0), std::max(h, 0.0));
}

void ClipView::scrollToPoint(Point p) {
  Size doc = document_ ? document_->frame().size : Size{};
  Size me = frame().size;
  // The upper limit is held at zero or more because std::clamp needs its low bound not to exceed
  // its high one. A document 300 wide in a clip view 100 wide scrolls from 0 to 200; one 80 wide
  // stays at 0.
  p.x = std::clamp(p.x, 0.0, std::max(0.0, doc.width - me.width));
  p.y = std::clamp(p.y, 0.0, std::max(0.0, doc.height - me.height));
  setBoundsOrigin(p);
  // Done here so that the header follows whichever caller scrolled.
  if (auto* scroll = dynamic_cast<ScrollView*>(superview())) scroll->alignHeader();
}

// A document that shrinks can leave the origin past its new end, so the current origin is put
// through the limits again. With a clip view 100 high at origin 200, a document cut from 300 to
// 150 brings it back to 50. The scroll view is told only if the origin moved.
void ClipView::subviewFrameDidChange(View& subview) {
  if (&subview != document_.get()) return;
  const Point at = bounds().origin;
  scrollToPoint(at);
  if (!(bounds().origin == at))
    if (auto* scroll = dynamic_cast<ScrollView*>(superview()))
      scroll->reflectScrolledClipView(this);
}

// Moves by the least that shows the rectangle, each axis on its own, and reports whether the
// origin changed.
bool ClipView::scrollRectToVisible(Rect r) {
  Point o = bounds().origin;
  Size me = frame().size;
  Point to = o;
  if (r.minX() < o.x) {
    to.x = r.minX();
  } else if (r.maxX() > o.x + me.width) {
    // The smaller value wins so that a rectangle wider than the window shows its left edge: for 50
    // to 250 in a window 100 wide at 0, min(50, 150) gives 50.
    to.x = std::min(r.minX(), r.maxX() - me.width);
  }
  if (r.minY() < o.y) {
    to.y = r.minY();
  } else if (r.maxY() > o.y + me.height) {
    to.y = std::min(r.minY(), r.maxY() - me.height);
  }
  if (to == o) return false;
  scrollToPoint(to);
  // Compared again after scrolling, since the limits may have put the origin back where it was.
  return !(bounds().origin == o);
}

ScrollView::ScrollView(Rect frame) : View(frame) {
  clip_ = make<ClipView>(Rect(Point{}, frame.size));
  clip_->setAutoresizingMask(WidthSizable | HeightSizable);
  addSubview(clip_);
}

void ScrollView::setDocumentView(const Ref<View>& view) {
  clip_->setDocumentView(view);
  tile();
}

// The base class resizes the clip view by its autoresizing mask, which knows nothing of the
// header; tile() then divides the height anew.
void ScrollView::resizeSubviewsWithOldSize(Size oldSize) {
  View::resizeSubviewsWithOldSize(oldSize);
  if (header_) tile();
}

// Brings the header in line with the current document. A header that no longer belongs to it is
// taken out first and its room returned to the clip view; without a new header the work ends
// there.
void ScrollView::tile() {
  auto* table = dynamic_cast<TableView*>(clip_->documentView());
  View* header = table ? table->headerView() : nullptr;
  const Size size = frame().size;
  if (View* shown = header_.get(); shown && shown != header) {
    shown->removeFromSuperview();
    header_ = nullptr;
    clip_->setFrame(Rect(Point{}, size));
  }
  if (!header) return;
  // The header keeps its own height at the top (a scroll view is not flipped), also while
  // the scroll view is too small for it; the rows take the rest.
  const double height = std::max(0.0, header->frame().height());
  if (header->superview() != this) addSubview(Ref<View>(header));
  header_ = Weak<View>(header);
  // In a scroll view 200 high, a header of 17 sits at y = 183 and the clip view covers 0 to 183.
  // The table is tiled after that, when the clip view has its final frame.
  header->setFrame(Rect(0, size.height - height, size.width, height));
  clip_->setFrame(Rect(0, 0, size.width, std::max(0.0, size.height - height)));
  table->tile();
  alignHeader();
}

void ScrollView::alignHeader() {
  View* header = header_.get();
  if (!header) return;
  // The header shares the table's horizontal coordinates: it scrolls as the rows do.
  header->setBoundsOrigin(Point{clip_->bounds().origin.x, header->bounds().origin.y});
}

void ScrollView::reflectScrolledClipView(ClipView*) {
  ++reflects_;
}

// Shift turns a purely vertical wheel movement into a sideways one; a movement that already has a
// sideways part is left as it is.
void ScrollView::scrollWheel(const Event& e) {
  if (!clip_->documentView() || (e.deltaX == 0 && e.deltaY == 0)) return;
  const Point at = clip_->bounds().origin;
  const bool sideways = (e.modifierFlags & ShiftKeyMask) && e.deltaX == 0;
  const double deltaX = sideways ? e.deltaY : e.deltaX;
  const double deltaY = sideways ? 0 : e.deltaY;
  // Toward the top of the document is up the page in a flipped one, down the y axis
  // otherwise.
  const double dy = deltaY * kWheelStep * (clip_->isFlipped() ? -1 : 1);
  // The target may lie outside the document, as scrollToPoint limits it. The reflection is counted
  // even when the origin did not move.
  clip_->scrollToPoint(Point{at.x - deltaX * kWheelStep, at.y + dy});
  reflectScrolledClipView(clip_.get());
}

namespace {

// Vertical scroller measures, in the scroll view's coordinates because they come from the clip
// view's frame.
struct ScrollerGeometry {
  Rect track;
  double knobHeight = 0;
  double travel = 0;        // how far the knob's top moves along the track
  double documentSpan = 0;  // how far the document scrolls
};

// Gives nothing when there is no document, the clip view is hidden or has no height, or the
// document is at most half a unit taller than the window.
std::optional<ScrollerGeometry> scrollerOf(const ClipView& clip) {
  const View* doc = clip.documentView();
  if (!doc || clip.isHiddenOrHasHiddenAncestor()) return std::nullopt;
  const double shown = clip.frame().height();
  const double whole = doc->frame().height();
  if (shown <= 0 || whole <= shown + 0.5) return std::nullopt;
  // A table keeps the height of the clip view it once filled: its rows say what there is.
  if (auto* table = dynamic_cast<const TableView*>(doc)) {
    const long rows = table->numberOfRows();
    if (rows <= 0 || table->rectOfRow(rows - 1).maxY() <= shown + 0.5) return std::nullopt;
  }
  ScrollerGeometry g;
  const Rect f = clip.frame();
  g.track =
      Rect(f.maxX() - ScrollView::kScrollerWidth, f.minY(), ScrollView::kScrollerWidth, f.height());
  // The knob is to the track as the window is to the document, but at least 24 high and no higher
  // than the track. In a track of 100, a document of 400 gives 25; one of 1000 would give 10 and
  // is raised to 24, leaving a travel of 76.
  g.knobHeight = std::min(f.height(), std::max(24.0, f.height() * shown / whole));
  g.travel = std::max(0.0, f.height() - g.knobHeight);
  g.documentSpan = whole - shown;
  return g;
}

}  // namespace

std::optional<Rect> ScrollView::verticalScrollerRect() const {
  auto g = scrollerOf(*clip_);
  if (!g) return std::nullopt;
  return g->track;
}

std::optional<Rect> ScrollView::verticalKnobRect() const {
  auto g = scrollerOf(*clip_);
  if (!g) return std::nullopt;
  // How far down the document shows: 0 at its top, 1 at its bottom.
  const double scrolled = std::clamp(clip_->bounds().origin.y / g->documentSpan, 0.0, 1.0);
  const double down = clip_->isFlipped() ? scrolled : 1 - scrolled;
  const double top = down * g->travel;
  // The scroll view's y axis points up, so the distance from the top is taken off maxY. With a
  // track from 0 to 100, a knob of 25 and a flipped document of 400 at origin 150, scrolled is 150
  // / 300 = 0.5, top is 37.5 and the knob starts at y = 37.5.
  return Rect(g->track.minX(), g->track.maxY() - top - g->knobHeight, g->track.width(),
              g->knobHeight);
}

namespace {

struct SidewaysScrollerGeometry {
  Rect track;
  double knobWidth = 0;
  double travel = 0;        // how far the knob's left moves along the track
  double documentSpan = 0;  // how far the document scrolls sideways
};

// The sideways counterpart of scrollerOf; verticalShown shortens the track so that the two
// scrollers do not overlap in the corner.
std::optional<SidewaysScrollerGeometry> sidewaysScrollerOf(const ClipView& clip,
                                                           bool verticalShown) {
  const View* doc = clip.documentView();
  if (!doc || clip.isHiddenOrHasHiddenAncestor()) return std::nullopt;
  const double shown = clip.frame().width();
  const double whole = doc->frame().width();
  if (shown <= 0 || whole <= shown + 0.5) return std::nullopt;
  SidewaysScrollerGeometry g;
  const Rect f = clip.frame();
  // Short of the vertical scroller's corner when that shows too; at the foot of the clip
  // view (a scroll view is not flipped).
  const double length = std::max(0.0, f.width() - (verticalShown ? ScrollView::kScrollerWidth : 0));
  g.track = Rect(f.minX(), f.minY(), length, ScrollView::kScrollerWidth);
  g.knobWidth = std::min(length, std::max(24.0, length * shown / whole));
  g.travel = std::max(0.0, length - g.knobWidth);
  g.documentSpan = whole - shown;
  return g;
}

}  // namespace

std::optional<Rect> ScrollView::horizontalScrollerRect() const {
  auto g = sidewaysScrollerOf(*clip_, verticalScrollerRect().has_value());
  if (!g) return std::nullopt;
  return g->track;
}

std::optional<Rect> ScrollView::horizontalKnobRect() const {
  auto g = sidewaysScrollerOf(*clip_, verticalScrollerRect().has_value());
  if (!g) return std::nullopt;
  const double scrolled = std::clamp(clip_->bounds().origin.x / g->documentSpan, 0.0, 1.0);
  return Rect(g->track.minX() + scrolled * g->travel, g->track.minY(), g->knobWidth,
              g->track.height());
}

// The reverse of horizontalKnobRect: left is the knob's distance from the track's left end. A knob
// that fills its track has no travel, and the document then goes to its start.
void ScrollView::scrollSidewaysKnobTo(double left) {
  auto g = sidewaysScrollerOf(*clip_, verticalScrollerRect().has_value());
  if (!g) return;
  const double scrolled = g->travel > 0 ? std::clamp(left / g->travel, 0.0, 1.0) : 0;
  clip_->scrollToPoint(Point{scrolled * g->documentSpan, clip_->bounds().origin.y});
  reflectScrolledClipView(clip_.get());
}

// The scrollers lie over the clip view and are not views themselves, so they are tested before the
// subviews; otherwise the document would receive the clicks meant for them.
View* ScrollView::hitTest(Point p) {
  if (!isHidden()) {
    const Point local{p.x - frame().minX() + bounds().origin.x,
                      p.y - frame().minY() + bounds().origin.y};
    if (auto track = verticalScrollerRect(); track && track->contains(local)) return this;
    if (auto track = horizontalScrollerRect(); track && track->contains(local)) return this;
  }
  return View::hitTest(p);
}

// The reverse of verticalKnobRect: top is the distance from the track's top down to the knob's
// top. With a travel of 75 and a span of 300, a top of 37.5 scrolls a flipped document to 150.
void ScrollView::scrollKnobTo(double top) {
  auto g = scrollerOf(*clip_);
  if (!g) return;
  const double down = g->travel > 0 ? std::clamp(top / g->travel, 0.0, 1.0) : 0;
  const double scrolled = clip_->isFlipped() ? down : 1 - down;
  clip_->scrollToPoint(Point{clip_->bounds().origin.x, scrolled * g->documentSpan});
  reflectScrolledClipView(clip_.get());
}

// Sets up what mouseDragged relies on: sidewaysGrab_ says which knob is held, and knobGrab_ how
// far the pointer is from its left or top edge.
void ScrollView::mouseDown(const Event& e) {
  const Point at = convertPointFrom(Point{e.x, e.y}, nullptr);
  auto sideways = horizontalScrollerRect();
  sidewaysGrab_ = sideways && sideways->contains(at);
  if (sidewaysGrab_) {
    const Rect knob = horizontalKnobRect().value_or(Rect());
    if (knob.contains(at)) {
      knobGrab_ = at.x - knob.minX();
    } else {
      knobGrab_ = knob.width() / 2;
      scrollSidewaysKnobTo(at.x - sideways->minX() - knobGrab_);
    }
    return;
  }
  auto track = verticalScrollerRect();
  auto knob = verticalKnobRect();
  if (!track || !knob) return View::mouseDown(e);
  if (knob->contains(at)) {
    knobGrab_ = knob->maxY() - at.y;  // where on the knob it was taken
  } else {
    knobGrab_ = knob->height() / 2;  // the knob jumps to be centred under the pointer
    scrollKnobTo(track->maxY() - at.y - knobGrab_);
  }
}

// The track is worked out anew for each event, and subtracting knobGrab_ keeps the knob under the
// same spot of the pointer. A sideways drag stays sideways wherever the pointer goes, and does
// nothing if that scroller has gone.
void ScrollView::mouseDragged(const Event& e) {
  const Point at = convertPointFrom(Point{e.x, e.y}, nullptr);
  if (sidewaysGrab_) {
    if (auto sideways = horizontalScrollerRect())
      scrollSidewaysKnobTo(at.x - sideways->minX() - knobGrab_);
    return;
  }
  auto track = verticalScrollerRect();
  if (!track) return View::mouseDragged(e);
  scrollKnobTo(track->maxY() - at.y - knobGrab_);
}

}  // namespace pf
