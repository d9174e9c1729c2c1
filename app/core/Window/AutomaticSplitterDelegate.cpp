/*
 * Opens, closes and sizes one pane of a split, within limits set for both panes. An open or close
 * request disables the controls and queues the matching do method, which enables them again on
 * every path. Closing saves the pane's size and limits and sets the limits to 0; opening puts the
 * saved values back. The split view calls in through the delegate methods, which limit divider
 * moves, apply minimum sizes after a resize and turn a double-click on the divider into a toggle
 * or an action.
 */
#include "app/core/Window/AutomaticSplitterDelegate.h"

#include "pf/RunLoop.h"
#include "pf/Value.h"
#include "pf/ui/Application.h"
#include "pf/ui/Window.h"

namespace {

bool sameSplitterEvent(const pf::Event& a, const pf::Event& b) {
  return a.type == b.type && a.timestamp == b.timestamp && a.windowNumber == b.windowNumber &&
         a.x == b.x && a.y == b.y && a.clickCount == b.clickCount;
}

}  // namespace

void AutomaticSplitterDelegate::setSplitterControl(int which, pf::Control* control) {
  if (which >= 1 && which <= 3) controls_[which - 1] = pf::Weak<pf::Control>(control);
}

bool AutomaticSplitterDelegate::isVertical() const {
  pf::SplitView* split = splitView();
  return !split || split->isVertical();
}

double AutomaticSplitterDelegate::axisLength(const pf::Rect& r) const {
  return isVertical() ? r.width() : r.height();
}

// The lock is tested only when the request is made, so a pass already queued still runs after
// lock().
void AutomaticSplitterDelegate::openAutomaticView() {
  if (locked_) return;
  enableControls(false);
  // The weak reference lets the delegate go away before the pass, which then does nothing. Listing
  // the modal panel mode lets the pass run while such a panel is up.
  pf::RunLoop::main().perform(
      [weak = pf::Weak<AutomaticSplitterDelegate>(this)] {
        if (auto self = weak.lock()) self->doOpenAutomaticView();
      },
      kDeferredOrder, {pf::RunLoop::Default, pf::RunLoop::ModalPanel});
}

void AutomaticSplitterDelegate::closeAutomaticView() {
  if (locked_) return;
  enableControls(false);
  pf::RunLoop::main().perform(
      [weak = pf::Weak<AutomaticSplitterDelegate>(this)] {
        if (auto self = weak.lock()) self->doCloseAutomaticView();
      },
      kDeferredOrder, {pf::RunLoop::Default, pf::RunLoop::ModalPanel});
}

void AutomaticSplitterDelegate::doCloseAutomaticView() {
  pf::Ref<pf::View> automatic(automaticView());
  pf::Ref<pf::View> user(userView());
  pf::Ref<pf::SplitView> split(splitView());
  if (!automaticViewOpen() || !automatic || !user || !split) {
    enableControls(true);
    return;
  }
  // The limits are kept for reopening. While both are 0, constrainSplitPosition holds the closed
  // pane shut against dragging: with that pane first, a position of 50 becomes 0.
  oldMax_ = AmaxSize_;
  oldMin_ = AminSize_;
  AmaxSize_ = 0;
  AminSize_ = 0;
  // Measured before hiding, as the user's pane grows by exactly this size and reopening uses it.
  oldSize_ = automaticViewSize();
  automatic->setHidden(true);
  pf::Rect u = user->frame();
  if (isVertical())
    u.size.width = user->bounds().width() + oldSize_;
  else
    u.size.height = user->bounds().height() + oldSize_;
  user->setFrameSize(u.size);
  split->adjustSubviews();
  enableControls(true);
  split->setNeedsDisplay(true);
}

void AutomaticSplitterDelegate::doOpenAutomaticView() {
  if (automaticViewOpen()) {
    enableControls(true);
    return;
  }
  AmaxSize_ = oldMax_;
  AminSize_ = oldMin_;
  // A saved size of 80 with a minimum of 120 opens at 120. With neither above 0 nothing is laid
  // out and the controls just come back.
  if (oldMin_ > oldSize_) oldSize_ = oldMin_;
  if (oldSize_ > 0) {
    if (pf::View* automatic = automaticView()) automatic->setHidden(false);
    setAutomaticViewSize(oldSize_);
  }
  enableControls(true);
}

void AutomaticSplitterDelegate::setAutomaticViewSize(double s) {
  pf::Ref<pf::View> automatic(automaticView());
  pf::Ref<pf::View> user(userView());
  pf::Ref<pf::SplitView> split(splitView());
  if (s <= 0 || !automatic || !user || !split) return;
  const pf::Rect u = user->frame();
  const pf::Rect sf = split->frame();
  const double t = split->dividerThickness();
  // In a split 500 wide with a divider of 10, s = 120 puts the automatic pane at 0 to 120 and the
  // user's at 130, 370 wide. Stacked, the user's pane comes first and the automatic one follows
  // the divider.
  if (isVertical()) {
    user->setFrame(pf::Rect(s + t, u.minY(), sf.width() - s - t, u.height()));
    automatic->setFrame(pf::Rect(0, 0, s, user->frame().height()));
  } else {
    const double userHeight = sf.height() - s - t;
    user->setFrame(pf::Rect(u.minX(), u.minY(), u.width(), userHeight));
    automatic->setFrame(pf::Rect(0, u.minY() + userHeight + t, u.width(), s));
  }
  split->adjustSubviews();
  split->setNeedsDisplay(true);
}

bool AutomaticSplitterDelegate::validAutomaticViewSize(double s) const {
  if (AmaxSize_ >= 0 && s > AmaxSize_) return false;
  if (AminSize_ >= 0 && s < AminSize_) return false;
  pf::SplitView* split = splitView();
  if (!split) return false;
  // What is left for the user's pane: 500 - 10 - 400 = 90, refused when its minimum is 100.
  const double r = axisLength(split->frame()) - split->dividerThickness() - s;
  if (r < 0) return false;
  return !(UminSize_ > r);
}

double AutomaticSplitterDelegate::automaticViewSize() const {
  pf::View* automatic = automaticView();
  return automatic ? axisLength(automatic->bounds()) : 0;
}

bool AutomaticSplitterDelegate::automaticViewOpen() const {
  pf::View* automatic = automaticView();
  pf::SplitView* split = splitView();
  return automatic && split && !split->isSubviewCollapsed(*automatic) && automaticViewSize() > 0;
}

void AutomaticSplitterDelegate::enableControls(bool enable) {
  for (auto& weak : controls_)
    if (pf::Control* control = weak.get()) control->setEnabled(enable);
}

std::optional<bool> AutomaticSplitterDelegate::canCollapseSubview(pf::SplitView& split,
                                                                  pf::View& pane) {
  if (&pane != automaticView()) return false;
  pf::Window* window = split.window();
  const pf::Event* event = pf::Application::shared().currentEvent();
  // The last handled event is remembered, so being asked again during the same double-click does
  // not toggle or send twice.
  if (!window || !event || event->type != pf::EventType::LeftMouseDown || event->clickCount != 2 ||
      (currentEvent_ && sameSplitterEvent(*currentEvent_, *event)))
    return false;
  pf::View* content = window->contentView();
  // A hit on the split itself, not on a view inside it, means the divider was clicked.
  if (!content || content->hitTest(pf::Point{event->x, event->y}) != &split) return false;
  currentEvent_ = *event;
  pf::Ref<pf::Object> target(target_.get());
  if (target && !action_.text().empty() && target->respondsTo(action_)) {
    (void)target->performAction(action_, pf::Value(pf::Ref<pf::Object>(this)));
  } else if (automaticViewOpen()) {
    closeAutomaticView();
  } else {
    openAutomaticView();
  }
  return false;
}

std::optional<double> AutomaticSplitterDelegate::constrainSplitPosition(pf::SplitView& split,
                                                                        double p, long) {
  const auto& panes = split.subviews();
  const bool automaticFirst = !panes.empty() && panes.front().get() == automaticView();
  const float firstMax = float(automaticFirst ? AmaxSize_ : UmaxSize_);
  const float firstMin = float(automaticFirst ? AminSize_ : UminSize_);
  const float secondMax = float(automaticFirst ? UmaxSize_ : AmaxSize_);
  const float secondMin = float(automaticFirst ? UminSize_ : AminSize_);
  const float length = float(axisLength(split.frame()));
  const float t = float(split.dividerThickness());
  const float position = float(p);
  // Limits are tried in order and the first one broken decides. The first pane's minimum counts
  // only while the second pane has no maximum.
  if (firstMax > -1 && position > firstMax) return firstMax;
  if (firstMin > -1 && secondMax <= -1 && position < firstMin) return firstMin;
  const float r = length - position - t;
  if (secondMax > -1 && r > secondMax) return length - secondMax - t;
  // With a length of 500, a divider of 10 and a minimum of 100, position 450 leaves 40 and is
  // moved back to 390.
  if (secondMin > -1 && r < secondMin) return length - secondMin - t;
  return position;
}

bool AutomaticSplitterDelegate::resizeSubviewsWithOldSize(pf::SplitView& split, pf::Size) {
  // If the layout calls below lead back here, the flag ends the nested call at once.
  if (resizing_) return true;
  resizing_ = true;
  split.adjustSubviews();
  pf::View* a = automaticView();
  pf::View* u = userView();
  const double t = split.dividerThickness();
  const pf::Rect b = split.bounds();
  if (a && u) {
    const pf::Rect af = a->frame();
    const pf::Rect uf = u->frame();
    if (split.isVertical()) {
      // A width of 1 or less counts as closed, so no minimum is forced on it.
      if (af.width() > 1) {
        // Side by side, the user's minimum takes precedence and the automatic one counts only
        // without it; stacked, the order is reversed.
        if (UminSize_ > 0) {
          if (uf.width() < UminSize_)
            split.setPositionOfDividerAtIndex(b.width() - UminSize_ - t, 0);
        } else if (AminSize_ > 0) {
          if (af.width() < AminSize_) split.setPositionOfDividerAtIndex(af.minX() + AminSize_, 0);
        }
      }
    } else if (af.height() > 1) {
      if (AminSize_ > 0) {
        if (af.height() < AminSize_) split.setPositionOfDividerAtIndex(af.minY() + AminSize_, 0);
      } else if (UminSize_ > 0) {
        if (uf.height() < UminSize_)
          split.setPositionOfDividerAtIndex(b.height() - UminSize_ - t, 0);
      }
    }
  }
  resizing_ = false;
  return true;
}
