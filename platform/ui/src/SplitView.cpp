/*
 * Lays out subviews as panes in a row along one axis, with a divider's thickness between
 * neighbours. Moving a divider changes just the two panes beside it, while adjustPanes spreads a
 * change of size over the panes that may change. Both paths take the current frames as their
 * starting lengths, as no separate list of sizes is kept. The delegate can narrow, refuse or take
 * over these steps, and a will and a did message surround each layout.
 */
#include "pf/ui/SplitView.h"

#include <algorithm>
#include <vector>

#include "pf/Event.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"

namespace pf {

SplitView::SplitView(Rect frame, bool vertical) : View(frame), vertical_(vertical) {}

void SplitView::setVertical(bool vertical) {
  if (vertical == vertical_) return;
  vertical_ = vertical;
  adjustSubviews();
}

void SplitView::setDividerThickness(double t) {
  if (t == dividerThickness_) return;
  dividerThickness_ = t;
  adjustSubviews();
}

SplitViewDelegate* SplitView::splitDelegate() const {
  return dynamic_cast<SplitViewDelegate*>(delegate_.get());
}

// The divider begins where pane i ends. The last pane is accepted too, and moveDivider uses that
// to find the far edge of the pane behind a divider.
double SplitView::positionOfDividerAtIndex(long i) const {
  const auto& panes = subviews();
  if (i < 0 || static_cast<std::size_t>(i) >= panes.size()) return 0;
  const Rect& f = panes[static_cast<std::size_t>(i)]->frame();
  return startOf(f) + lengthOf(f);
}

// By default a divider can go back to the start of its first pane; the delegate's answer replaces
// that value. Without a pane on both sides there is no divider, and the result is 0.
double SplitView::minPossiblePositionOfDividerAtIndex(long i) {
  const auto& panes = subviews();
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= panes.size()) return 0;
  double proposed = startOf(panes[static_cast<std::size_t>(i)]->frame());
  if (SplitViewDelegate* d = splitDelegate())
    if (auto answer = d->constrainMinCoordinate(*this, proposed, i)) return *answer;
  return proposed;
}

double SplitView::maxPossiblePositionOfDividerAtIndex(long i) {
  const auto& panes = subviews();
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= panes.size()) return 0;
  // The second pane may shrink to nothing, but the divider must still fit before its far edge:
  // with that edge at 200 and a thickness of 10, the limit is 190.
  double proposed = positionOfDividerAtIndex(i + 1) - dividerThickness_;
  if (SplitViewDelegate* d = splitDelegate())
    if (auto answer = d->constrainMaxCoordinate(*this, proposed, i)) return *answer;
  return proposed;
}

void SplitView::setPositionOfDividerAtIndex(double p, long i) {
  moveDivider(p, i, false);
}

void SplitView::dragDividerAtIndex(long i, double p) {
  moveDivider(p, i, true);
}

void SplitView::moveDivider(double p, long i, bool byUser) {
  // A copy, so the panes stay alive and in order even if the delegate or an observer changes the
  // subviews during the move.
  auto panes = subviews();
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= panes.size()) return;
  Ref<View> keep(this);
  postResize(false, i, byUser);
  // The delegate's position is still subject to the limits that follow.
  if (SplitViewDelegate* d = splitDelegate())
    if (auto answer = d->constrainSplitPosition(*this, p, i)) p = *answer;
  double lo = minPossiblePositionOfDividerAtIndex(i);
  double hi = maxPossiblePositionOfDividerAtIndex(i);
  // The lower limit is applied last and wins if the two cross: with lo = 120 and hi = 90, p
  // becomes 120.
  p = std::max(std::min(p, hi), lo);

  View& first = *panes[static_cast<std::size_t>(i)];
  View& second = *panes[static_cast<std::size_t>(i) + 1];
  double start = startOf(first.frame());
  // Read before either frame changes, because the second pane must keep this edge. From start 0 to
  // far edge 200 with a thickness of 10, p = 60 gives the first pane 60 and the second 130,
  // starting at 70.
  double farEdge = positionOfDividerAtIndex(i + 1);
  double firstLength = std::max(0.0, p - start);
  double secondStart = start + firstLength + dividerThickness_;
  double secondLength = std::max(0.0, farEdge - secondStart);
  Rect b = bounds();
  auto place = [&](View& v, double at, double length) {
    v.setFrame(vertical_ ? Rect(at, b.minY(), length, b.height())
                         : Rect(b.minX(), at, b.width(), length));
  };
  place(first, start, firstLength);
  place(second, secondStart, secondLength);
  setNeedsDisplay(true);
  postResize(true, i, byUser);
}

// A pane without a given length gets 0. Each pane is followed by a divider's gap, even one of zero
// length, which is why the room for panes is reckoned with n - 1 dividers.
void SplitView::layOutPanes(const std::vector<double>& lengths) {
  auto panes = subviews();
  Rect b = bounds();
  double at = vertical_ ? b.minX() : b.minY();
  for (std::size_t i = 0; i < panes.size(); ++i) {
    double length = i < lengths.size() ? lengths[i] : 0;
    panes[i]->setFrame(vertical_ ? Rect(at, b.minY(), length, b.height())
                                 : Rect(b.minX(), at, b.width(), length));
    at += length + dividerThickness_;
  }
}

void SplitView::adjustSubviews() {
  Ref<View> keep(this);
  postResize(false, -1, false);
  adjustPanes();
  postResize(true, -1, false);
}

// Posts nothing itself, because its two callers each send their own will and did messages around
// it.
void SplitView::adjustPanes() {
  auto panes = subviews();
  if (!panes.empty()) {
    const std::size_t n = panes.size();
    std::vector<double> lengths(n, 0);
    std::vector<bool> adjustable(n, false);
    double current = 0;
    bool anyAdjustable = false;
    SplitViewDelegate* d = splitDelegate();
    for (std::size_t i = 0; i < n; ++i) {
      if (isSubviewCollapsed(*panes[i])) continue;
      lengths[i] = std::max(0.0, lengthOf(panes[i]->frame()));
      current += lengths[i];
      std::optional<bool> may = d ? d->shouldAdjustSizeOfSubview(*this, *panes[i]) : std::nullopt;
      adjustable[i] = may.value_or(true);
      anyAdjustable = anyAdjustable || adjustable[i];
    }
    // If the delegate holds back every pane, its answers are set aside so that the change can
    // still be placed; collapsed panes stay out.
    if (!anyAdjustable)
      for (std::size_t i = 0; i < n; ++i)
        adjustable[i] = !isSubviewCollapsed(*panes[i]);
    double available = std::max(0.0, lengthOf(bounds()) - dividerThickness_ * double(n - 1));
    double delta = available - current;
    // Shared in proportion to the sizes; what a pane cannot give (it would go below zero)
    // is shared again among the others.
    for (int round = 0; round < int(n) && delta != 0; ++round) {
      double total = 0;
      int count = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (adjustable[i] && (delta > 0 || lengths[i] > 0)) {
          total += lengths[i];
          ++count;
        }
      if (count == 0) break;
      double left = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (!adjustable[i] || (delta < 0 && lengths[i] <= 0)) continue;
        // Lengths of 100 and 300 take a delta of 40 as 10 and 30. If the lengths add up to zero
        // there is no proportion to follow, so the panes get equal parts.
        double share = total > 0 ? delta * lengths[i] / total : delta / count;
        double next = lengths[i] + share;
        if (next < 0) {
          // Collects the part below zero. A fixed pane of 300 and an adjustable one of 100 with a
          // delta of -120 leave -20; the next round finds no pane able to give and stops, so the
          // panes reach past the bounds.
          left += next;
          next = 0;
        }
        lengths[i] = next;
      }
      delta = left;
    }
    layOutPanes(lengths);
  }
  setNeedsDisplay(true);
}

// A double click on a divider tries to collapse the pane before it, then the one after it. Other
// clicks go to the base class.
void SplitView::mouseDown(const Event& e) {
  const auto panes = subviews();
  if (e.clickCount != 2 || panes.size() < 2) {
    View::mouseDown(e);
    return;
  }
  Ref<View> keep(this);
  const Point p = convertPointFrom(Point{e.x, e.y}, nullptr);
  const double along = vertical_ ? p.x : p.y;
  for (long i = 0; static_cast<std::size_t>(i) + 1 < panes.size(); ++i) {
    const double at = positionOfDividerAtIndex(i);
    if (along < at || along >= at + dividerThickness_) continue;
    SplitViewDelegate* d = splitDelegate();
    for (const Ref<View>& pane :
         {panes[static_cast<std::size_t>(i)], panes[static_cast<std::size_t>(i) + 1]}) {
      // Collapsing needs a clear yes from the delegate, whereas no answer to the double-click
      // question counts as consent.
      if (!d || !d->canCollapseSubview(*this, *pane).value_or(false)) continue;
      if (!d->shouldCollapseSubviewForDoubleClick(*this, *pane, i).value_or(true)) continue;
      pane->setHidden(true);
      adjustSubviews();
      return;
    }
    // The click was on a divider, so it is used up even though neither pane collapsed.
    return;
  }
  View::mouseDown(e);
}

void SplitView::resizeSubviewsWithOldSize(Size oldSize) {
  Ref<View> keep(this);
  postResize(false, -1, false);
  SplitViewDelegate* d = splitDelegate();
  // A delegate that returns true has placed the panes itself; otherwise the proportional layout
  // runs.
  if (!d || !d->resizeSubviewsWithOldSize(*this, oldSize)) adjustPanes();
  postResize(true, -1, false);
}

// A divider of -1 means the whole view was laid out, and then the info carries no index. The
// delegate is called directly, before the notification centre's observers.
void SplitView::postResize(bool did, long divider, bool byUser) {
  Value info = Value::dictionary();
  if (divider >= 0) info[DividerIndexKey] = Value(divider);
  if (byUser) info[UserResizeKey] = Value(true);
  auto n = Notification::make(did ? DidResizeSubviewsNotification : WillResizeSubviewsNotification,
                              Value(Ref<Object>(this)), info);
  if (SplitViewDelegate* d = splitDelegate()) {
    if (did)
      d->splitViewDidResizeSubviews(*n);
    else
      d->splitViewWillResizeSubviews(*n);
  }
  NotificationCenter::defaultCenter().post(n);
}

}  // namespace pf
