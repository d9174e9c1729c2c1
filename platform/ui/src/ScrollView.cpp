#include "pf/ui/ScrollView.h"

#include <algorithm>

#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"

namespace pf {

ClipView::ClipView(Rect frame) : View(frame) {}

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
  return Rect(x, y, std::max(w, 0.0), std::max(h, 0.0));
}

void ClipView::scrollToPoint(Point p) {
  Size doc = document_ ? document_->frame().size : Size{};
  Size me = frame().size;
  p.x = std::clamp(p.x, 0.0, std::max(0.0, doc.width - me.width));
  p.y = std::clamp(p.y, 0.0, std::max(0.0, doc.height - me.height));
  setBoundsOrigin(p);
}

void ClipView::subviewFrameDidChange(View& subview) {
  if (&subview != document_.get()) return;
  const Point at = bounds().origin;
  scrollToPoint(at);
  if (!(bounds().origin == at))
    if (auto* scroll = dynamic_cast<ScrollView*>(superview()))
      scroll->reflectScrolledClipView(this);
}

bool ClipView::scrollRectToVisible(Rect r) {
  Point o = bounds().origin;
  Size me = frame().size;
  Point to = o;
  if (r.minX() < o.x) {
    to.x = r.minX();
  } else if (r.maxX() > o.x + me.width) {
    to.x = std::min(r.minX(), r.maxX() - me.width);
  }
  if (r.minY() < o.y) {
    to.y = r.minY();
  } else if (r.maxY() > o.y + me.height) {
    to.y = std::min(r.minY(), r.maxY() - me.height);
  }
  if (to == o) return false;
  scrollToPoint(to);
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

void ScrollView::resizeSubviewsWithOldSize(Size oldSize) {
  View::resizeSubviewsWithOldSize(oldSize);
  if (header_) tile();
}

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
  header->setFrame(Rect(0, size.height - height, size.width, height));
  clip_->setFrame(Rect(0, 0, size.width, std::max(0.0, size.height - height)));
}

void ScrollView::reflectScrolledClipView(ClipView*) {
  ++reflects_;
}

void ScrollView::scrollWheel(const Event& e) {
  if (!clip_->documentView() || (e.deltaX == 0 && e.deltaY == 0)) return;
  const Point at = clip_->bounds().origin;
  // Toward the top of the document is up the page in a flipped one, down the y axis
  // otherwise.
  const double dy = e.deltaY * kWheelStep * (clip_->isFlipped() ? -1 : 1);
  clip_->scrollToPoint(Point{at.x - e.deltaX * kWheelStep, at.y + dy});
  reflectScrolledClipView(clip_.get());
}

}  // namespace pf
