/*
 * Maintains the view tree: frames, resizing, window membership, coordinate conversion, hit testing
 * and tool tips. Parents own their subviews, while children point back weakly to superview and
 * window. addSubview() and removeFromSuperview() keep both directions in step and pass the window
 * down the subtree through moveToWindow(). A size change in setFrame() runs through the subviews
 * by their autoresizing masks, each of which calls setFrame() in turn. Conversions go up to the
 * root's outer coordinates and down again.
 */
#include "pf/ui/View.h"

#include <algorithm>
#include <vector>

#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Menu.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/ViewController.h"
#include "pf/ui/Window.h"

namespace pf {

View::View(Rect frame) : frame_(frame) {
  notifyChange(*this, Change::Created);
}

View::~View() {
  // Subviews held elsewhere outlive this view and must not keep a link to it.
  for (auto& v : subviews_)
    v->superview_.reset();
  notifyChange(*this, Change::Destroyed);
}

void View::setFrame(const Rect& frame) {
  if (frame == frame_) return;
  Size old = frame_.size;
  // The new frame is stored before the subviews are resized, because they read it from their
  // superview and get only the old size as an argument. A plain move leaves them alone.
  frame_ = frame;
  if (autoresizesSubviews_ && !(old == frame_.size)) resizeSubviewsWithOldSize(old);
  notifyChange(*this, Change::Frame);
  if (View* parent = superview()) parent->subviewFrameDidChange(*this);
  if (postsFrameChanges_) {
    Ref<View> keep(this);
    NotificationCenter::defaultCenter().post(FrameDidChangeNotification, Value(Ref<Object>(this)));
  }
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
  // Each child's frame change notifies other code, which may edit subviews_; the copy keeps the
  // loop valid.
  auto children = subviews_;
  for (auto& v : children)
    v->resizeWithOldSuperviewSize(oldSize);
}

namespace {

// One axis of the autoresizing rule: the change is shared by the flexible parts in
// proportion to their sizes (equally when all are zero); no part goes below zero.
void shareAxisChange(double delta, bool flexLow, bool flexSize, bool flexHigh, double& low,
                     double& size, double high) {
  // The high margin is only read, as it follows from the other two. Take a superview growing from
  // 100 to 200 with low 20, size 60 and high 20, where size and high are flexible: size gets 100 *
  // 60 / 80 = 75 and becomes 135, which leaves 45 for the high margin.
  if (delta == 0 || !(flexLow || flexSize || flexHigh)) return;
  double parts[3] = {flexLow ? std::max(low, 0.0) : 0, flexSize ? std::max(size, 0.0) : 0,
                     flexHigh ? std::max(high, 0.0) : 0};
  double total = parts[0] + parts[1] + parts[2];
  int count = int(flexLow) + int(flexSize) + int(flexHigh);
  auto shareOf = [&](int i, bool flexible) {
    if (!flexible) return 0.0;
    // The equal split also avoids dividing by zero when all flexible parts are zero.
    return total > 0 ? delta * parts[i] / total : delta / count;
  };
  low += shareOf(0, flexLow);
  size = std::max(0.0, size + shareOf(1, flexSize));
}

}  // namespace

void View::resizeWithOldSuperviewSize(Size oldSize) {
  View* parent = superview();
  if (!parent || autoresizingMask_ == NotSizable) return;
  Size now = parent->frame().size;
  Rect f = frame_;
  // The far margin is measured against the old size, since the superview's frame already holds the
  // new one.
  double right = oldSize.width - f.maxX();
  shareAxisChange(now.width - oldSize.width, autoresizingMask_ & MinXMargin,
                  autoresizingMask_ & WidthSizable, autoresizingMask_ & MaxXMargin, f.origin.x,
                  f.size.width, right);
  // Margins by the y-up convention: the min-Y margin is the bottom one unless the
  // superview is flipped, where it is the top one; either way it is the low coordinate.
  double top = oldSize.height - f.maxY();
  shareAxisChange(now.height - oldSize.height, autoresizingMask_ & MinYMargin,
                  autoresizingMask_ & HeightSizable, autoresizingMask_ & MaxYMargin, f.origin.y,
                  f.size.height, top);
  setFrame(f);
}

// Shifts the content, not the view: with an origin x of 30, the frame's left edge corresponds to
// local x 30.
void View::setBoundsOrigin(Point origin) {
  if (origin == boundsOrigin_) return;
  boundsOrigin_ = origin;
  notifyChange(*this, Change::Frame);
  if (postsBoundsChanges_) {
    Ref<View> keep(this);
    NotificationCenter::defaultCenter().post(BoundsDidChangeNotification, Value(Ref<Object>(this)));
  }
}

void View::addSubview(const Ref<View>& view) {
  if (!view || view.get() == this) return;
  if (isDescendantOf(*view)) return;  // a view can't hold its own ancestor
  // Leaving the old superview drops that parent's reference, so the view is held here. Adding a
  // view again moves it to the end of the list, where hitTest() looks first.
  Ref<View> keep = view;
  view->removeFromSuperview();
  subviews_.push_back(view);
  view->superview_ = Weak<View>(this);
  // The window is set before viewDidMoveToSuperview(), so that hook already sees the new one.
  view->moveToWindow(window());
  view->viewDidMoveToSuperview();
  notifyChange(*this, Change::Subviews);
}

void View::addSubviews(std::initializer_list<Ref<View>> views) {
  for (auto& v : views)
    addSubview(v);
}

void View::removeFromSuperview() {
  View* parent = superview();
  if (!parent) return;
  Ref<View> keep(this);
  // The window is left while the superview link still stands, so code called on the way out can
  // still walk up the tree.
  moveToWindow(nullptr);
  superview_.reset();
  std::erase_if(parent->subviews_, [this](const Ref<View>& v) { return v.get() == this; });
  viewDidMoveToSuperview();
  notifyChange(*parent, Change::Subviews);
}

// A view counts as its own descendant.
bool View::isDescendantOf(const View& ancestor) const {
  for (const View* v = this; v; v = v->superview())
    if (v == &ancestor) return true;
  return false;
}

// Runs parent first for the announcement and children first for viewDidMoveToWindow(). The old
// window hears viewLeaving() only when the view goes to no window. The early return also skips the
// subviews, which relies on a subtree sharing one window.
void View::moveToWindow(Window* window) {
  if (window_.get() == window) return;
  viewWillMoveToWindow(window);
  if (Window* old = window_.get(); old && !window) old->viewLeaving(*this);
  window_ = Weak<Window>(window);
  for (auto& v : subviews_)
    v->moveToWindow(window);
  viewDidMoveToWindow();
}

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  notifyChange(*this, Change::Hidden);
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview())
    if (v->hidden_) return true;
  return false;
}

// Depth first, starting with this view; among equal tags the first one met wins.
View* View::viewWithTag(long tag) {
  if (tag_ == tag) return this;
  for (auto& v : subviews_)
    if (View* found = v->viewWithTag(tag)) return found;
  return nullptr;
}

void View::setNeedsDisplay(bool needs) {
  if (needs == needsDisplay_) return;
  needsDisplay_ = needs;
  // Only the change to true is reported, so repeated requests merge until the flag is cleared.
  if (needs) notifyChange(*this, Change::NeedsDisplay);
}

// A point of this view in its superview's coordinates (a window's content view: the
// window's base coordinates, which are not flipped).
long View::addToolTipRect(const Rect& rect, std::u16string text, Object* owner,
                          Ref<Object> userData) {
  ToolTipRect r;
  // Tags count up per view and are not reused after removal.
  r.tag = ++lastToolTipTag_;
  r.rect = rect;
  r.text = std::move(text);
  // The owner is not kept alive by the rectangle, but userData is.
  r.owner = Weak<Object>(owner);
  r.userData = std::move(userData);
  toolTipRects_.push_back(std::move(r));
  return toolTipRects_.back().tag;
}

void View::removeToolTip(long tag) {
  std::erase_if(toolTipRects_, [tag](const ToolTipRect& r) { return r.tag == tag; });
}

// The newest matching rectangle wins, then the view's own tool tip. The pointer refers to the
// view's storage, so use it before the tool tips change.
const std::u16string* View::toolTipAtPoint(Point p) const {
  for (auto it = toolTipRects_.rbegin(); it != toolTipRects_.rend(); ++it)
    if (!it->text.empty() && it->rect.contains(p)) return &it->text;
  return toolTip_.empty() ? nullptr : &toolTip_;
}

// A step copies the geometry, so a PathToBase does not follow later changes to the views. A root
// counts its outer coordinates as not flipped.
View::PathToBase::Step View::PathToBase::stepOf(const View& v) {
  const bool parentFlipped = v.superview() ? v.superview()->isFlipped() : false;
  return Step{v.frame_.origin.x, v.frame_.origin.y, v.frame_.size.height,
              v.boundsOrigin_.x, v.boundsOrigin_.y, v.isFlipped() == parentFlipped};
}

Point View::PathToBase::Step::up(Point p) const {
  Point out;
  out.x = frameX + (p.x - boundsX);
  // When the flips differ, y is measured from the opposite edge: with frame y 10, height 100 and
  // bounds origin 0, a local y of 30 becomes 10 + 100 - 30 = 80.
  out.y = sameFlip ? frameY + (p.y - boundsY) : frameY + frameHeight - (p.y - boundsY);
  return out;
}

View::PathToBase::PathToBase(const View& v) {
  for (const View* at = &v; at; at = at->superview())
    steps_.push_back(stepOf(*at));
}

Point View::PathToBase::operator()(Point p) const {
  for (const Step& s : steps_)
    p = s.up(p);
  return p;
}

Point View::toSuperview(Point p) const {
  return PathToBase::stepOf(*this).up(p);
}

// The exact inverse of Step::up(): in the flipped example there, 80 goes back to 10 + 100 - 80 =
// 30. The two must change together.
Point View::fromSuperview(Point p) const {
  bool parentFlipped = superview() ? superview()->isFlipped() : false;
  Point out;
  out.x = boundsOrigin_.x + (p.x - frame_.origin.x);
  if (isFlipped() == parentFlipped) {
    out.y = boundsOrigin_.y + (p.y - frame_.origin.y);
  } else {
    out.y = boundsOrigin_.y + (frame_.origin.y + frame_.size.height - p.y);
  }
  return out;
}

// A null target means the coordinates outside the root view. Views in different trees are
// converted as if their roots shared those coordinates.
Point View::convertPointTo(Point p, const View* to) const {
  // Up to the root of this tree, then down to the target.
  for (const View* v = this; v; v = v->superview())
    p = v->toSuperview(p);
  return to ? to->convertPointFrom(p, nullptr) : p;
}

Point View::convertPointFrom(Point p, const View* from) const {
  if (from) p = from->convertPointTo(p, nullptr);
  std::vector<const View*> chain;
  for (const View* v = this; v; v = v->superview())
    chain.push_back(v);
  // The chain was gathered from this view upwards, but going down has to start at the root.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    p = (*it)->fromSuperview(p);
  return p;
}

Ref<Menu> View::menuForEvent(const Event&) {
  return nullptr;
}

void View::rightMouseDown(const Event& e) {
  if (Ref<Menu> menu = menuForEvent(e)) {
    popUpContextMenu(*menu, e, *this);
    return;
  }
  Responder::rightMouseDown(e);
}

// Takes the point in the superview's coordinates. Later subviews are tried first, and a hidden
// view or a miss on the frame rules out the whole subtree, even a child reaching beyond the frame.
View* View::hitTest(Point p) {
  if (hidden_ || !frame_.contains(p)) return nullptr;
  Point local = fromSuperview(p);
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->hitTest(local)) return hit;
  return this;
}

ViewController* View::viewController() const {
  return viewController_.get();
}

// Events pass to the view's controller first, then to the superview; a content view hands over to
// its window.
Responder* View::nextResponder() const {
  if (ViewController* vc = viewController_.get()) return vc;
  if (View* s = superview()) return s;
  if (contentOfWindow_) return window();
  return Responder::nextResponder();
}

void View::visit(const std::function<void(View&)>& fn) {
  Ref<View> keep(this);
  fn(*this);
  // Copied after fn ran on this view, so subviews it added here are visited as well.
  auto children = subviews_;  // fn may change the tree
  for (auto& v : children)
    v->visit(fn);
}

}  // namespace pf
