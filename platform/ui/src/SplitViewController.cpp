/*
 * Keeps a list of items, each tying a view controller's pane to thickness limits, a holding
 * priority and a collapsed state, and arranges them in a split view. As the split view's delegate
 * it limits divider moves and takes over resizing. Layout changes end in fitPanes, which reads the
 * panes' current frames, spreads the difference and hands the lengths to layOutPanes. Until
 * viewDidLoad has arranged the panes, adding or removing items changes the list without a new
 * layout.
 */
#include "pf/ui/SplitViewController.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pf {

namespace {

// Differences up to this size count as zero; otherwise rounding remainders would keep the sharing
// rounds going.
constexpr double kSplitSlack = 1e-9;

// A pane's length along the split view's axis, kept within an item's limits.
double clampToItem(double length, const SplitViewItem& item) {
  // A negative maximum means no limit. The minimum is applied last and so wins over a smaller
  // maximum: with limits 100 and 80, a length of 90 becomes 100.
  if (item.maximumThickness() >= 0) length = std::min(length, item.maximumThickness());
  return std::max(length, std::max(0.0, item.minimumThickness()));
}

}  // namespace

SplitViewItem::SplitViewItem(const Ref<ViewController>& viewController)
    : viewController_(viewController) {}

// Just stores the limit; the panes keep their frames until the next fit or divider move.
void SplitViewItem::setMinimumThickness(double t) {
  minimumThickness_ = t;
}

void SplitViewItem::setMaximumThickness(double t) {
  maximumThickness_ = t;
}

// Collapsing needs canCollapse_, but expanding is allowed regardless. An item without a pane
// records the state and stops there.
void SplitViewItem::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_ || (collapsed && !canCollapse_)) return;
  View* pane = viewController_ ? viewController_->view() : nullptr;
  Ref<SplitViewController> owner = owner_.lock();
  SplitView* split = owner ? owner->splitView() : nullptr;
  collapsed_ = collapsed;
  if (!pane) return;
  Ref<View> keep(pane);
  if (collapsed) {
    // Measured before the pane is hidden and laid out at zero length, since this is the length it
    // gets back on expanding.
    lengthBeforeCollapse_ = split ? split->lengthOf(pane->frame()) : 0;
    pane->setHidden(true);
  } else {
    Rect f = pane->frame();
    if (split && split->isVertical())
      f.size.width = lengthBeforeCollapse_;
    else
      f.size.height = lengthBeforeCollapse_;
    // The old length must be in the frame before fitPanes runs, because that is where fitPanes
    // reads it.
    pane->setFrame(f);
    pane->setHidden(false);
  }
  // Passing this item makes the other panes yield first, so a pane that expands keeps its restored
  // length if they have the room.
  if (owner) owner->fitPanes(this);
}

SplitViewController::SplitViewController(bool vertical) : vertical_(vertical) {}

SplitView* SplitViewController::splitView() {
  return dynamic_cast<SplitView*>(view());
}

void SplitViewController::loadView() {
  auto split = make<SplitView>(Rect(), vertical_);
  // Makes the split view ask this controller for divider limits and leave resizing to it.
  split->setDelegate(this);
  setView(split);
}

void SplitViewController::viewDidLoad() {
  SplitView* split = splitView();
  // Panes of 100 and 200 with a divider of 10 give a length of 310; the other side is that of the
  // largest pane. This comes before placePanes, as the panes are to fit a split view that already
  // has its size.
  if (split && split->frame().size == Size{}) {
    // A split view of no size yet becomes as large as its panes, which keep their sizes
    // until it is resized.
    double length = 0;
    double across = 0;
    bool first = true;
    for (const auto& item : items_) {
      View* pane = item->viewController() ? item->viewController()->view() : nullptr;
      if (!pane) continue;
      if (!first) length += split->dividerThickness();
      first = false;
      length += split->lengthOf(pane->frame());
      across = std::max(across, vertical_ ? pane->frame().height() : pane->frame().width());
    }
    split->setFrame(vertical_ ? Rect(0, 0, length, across) : Rect(0, 0, across, length));
  }
  placePanes();
  fitPanes();
  arranged_ = true;
}

void SplitViewController::addSplitViewItem(const Ref<SplitViewItem>& item) {
  insertSplitViewItem(item, items_.size());
}

// A null item or one already in the list is ignored, and an index past the end appends. Once the
// panes are arranged, the new pane keeps its own size while the others make room.
void SplitViewController::insertSplitViewItem(const Ref<SplitViewItem>& item, std::size_t index) {
  if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return;
  item->owner_ = Weak<SplitViewController>(this);
  items_.insert(items_.begin() + static_cast<long>(std::min(index, items_.size())), item);
  if (!arranged_) return;
  placePanes();
  fitPanes(item.get());
}

void SplitViewController::removeSplitViewItem(SplitViewItem& item) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const Ref<SplitViewItem>& i) { return i.get() == &item; });
  if (it == items_.end()) return;
  // The list may hold the last reference to the item, so this one keeps it alive through the rest
  // of the removal.
  Ref<SplitViewItem> keep = *it;
  items_.erase(it);
  keep->owner_.reset();
  if (ViewController* vc = keep->viewController())
    if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
  if (arranged_) fitPanes();
}

SplitViewItem* SplitViewController::splitViewItemForViewController(const ViewController* vc) const {
  for (const auto& item : items_)
    if (item->viewController() == vc) return item.get();
  return nullptr;
}

// Asks isViewLoaded first so that a mere lookup does not load a view. Gives null for a subview
// that belongs to no item.
SplitViewItem* SplitViewController::itemOfPane(const View& pane) const {
  for (const auto& item : items_)
    if (ViewController* vc = item->viewController();
        vc && vc->isViewLoaded() && vc->view() == &pane)
      return item.get();
  return nullptr;
}

void SplitViewController::placePanes() {
  SplitView* split = splitView();
  if (!split) return;
  // Re-adding in item order puts the panes in that order.
  for (const auto& item : items_) {
    View* pane = item->viewController() ? item->viewController()->view() : nullptr;
    if (!pane) continue;
    pane->setHidden(item->isCollapsed());
    split->addSubview(Ref<View>(pane));
  }
}

// Makes the visible panes fill the split view. The first pass respects limits and priorities; the
// second puts the remainder somewhere regardless of limits. The pane of keep, which may be null,
// is left out of the first pass and comes last in the second.
void SplitViewController::fitPanes(const SplitViewItem* keep) {
  SplitView* split = splitView();
  if (!split) return;
  Ref<View> hold(split);
  const auto& panes = split->subviews();
  const std::size_t n = panes.size();
  if (n == 0) return;
  std::vector<double> lengths(n, 0);
  std::vector<SplitViewItem*> items(n, nullptr);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    items[i] = itemOfPane(*panes[i]);
    if (split->isSubviewCollapsed(*panes[i])) continue;
    lengths[i] = std::max(0.0, split->lengthOf(panes[i]->frame()));
    sum += lengths[i];
  }
  // Positive when there is room to hand out, negative when panes must shrink. Three panes adding
  // up to 450 in 500 with dividers of 10 have 480 available, so delta is 30.
  double delta =
      std::max(0.0, split->lengthOf(split->bounds()) - split->dividerThickness() * double(n - 1)) -
      sum;
  // A pane without an item is tested separately: its null item would otherwise equal a null keep
  // and freeze it when nothing is to be kept.
  auto movable = [&](std::size_t i) {
    return !split->isSubviewCollapsed(*panes[i]) && (!items[i] || items[i] != keep);
  };
  auto priorityOf = [&](std::size_t i) {
    return items[i] ? items[i]->holdingPriority() : SplitViewItem::DefaultHoldingPriority;
  };
  // The set sorts the priorities upward and drops repeats, so panes of equal priority are handled
  // together.
  std::set<float> levels;
  for (std::size_t i = 0; i < n; ++i)
    if (movable(i)) levels.insert(priorityOf(i));
  // Lowest holding priority first, each level in proportion to its panes' sizes and within
  // their limits; what a level cannot take goes on to the next.
  for (float level : levels) {
    for (std::size_t round = 0; round < n && std::fabs(delta) > kSplitSlack; ++round) {
      std::vector<std::size_t> free;
      double total = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (!movable(i) || priorityOf(i) != level) continue;
        // Tries the whole delta on the pane to see whether it can move in that direction; one
        // already at its limit is left out, and its share goes to the others.
        double limited = items[i] ? clampToItem(lengths[i] + delta, *items[i]) : lengths[i] + delta;
        if (std::fabs(limited - lengths[i]) <= kSplitSlack) continue;
        free.push_back(i);
        total += lengths[i];
      }
      if (free.empty()) break;
      double used = 0;
      for (std::size_t i : free) {
        // Panes of 100 and 300 with a delta of 100 are offered 25 and 75. If the first may not
        // exceed 110 it takes 10, so 85 is used; the next round gives the other 15 to the second
        // pane, ending at 110 and 390.
        double share = total > 0 ? delta * lengths[i] / total : delta / double(free.size());
        double next = lengths[i] + share;
        next = items[i] ? clampToItem(next, *items[i]) : std::max(0.0, next);
        used += next - lengths[i];
        lengths[i] = next;
      }
      delta -= used;
      if (std::fabs(used) <= kSplitSlack) break;
    }
  }
  // Too little or too much room for every limit: the panes that hold least give way all
  // the same (never below zero), the kept pane last.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i)
    if (!split->isSubviewCollapsed(*panes[i])) order.push_back(i);
  // Kept panes sort behind the others, then lower priority comes first; the stable sort leaves
  // equals in pane order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    bool aKept = !movable(a), bKept = !movable(b);
    if (aKept != bKept) return bKept;
    return priorityOf(a) < priorityOf(b);
  });
  for (std::size_t i : order) {
    if (std::fabs(delta) <= kSplitSlack) break;
    // Only zero limits the length here. With delta at -50, a pane of 30 goes to 0 and passes -20
    // on to the next; when growing, the first pane takes everything.
    double next = std::max(0.0, lengths[i] + delta);
    delta -= next - lengths[i];
    lengths[i] = next;
  }
  split->layOutPanes(lengths);
}

std::optional<bool> SplitViewController::canCollapseSubview(SplitView&, View& pane) {
  SplitViewItem* item = itemOfPane(pane);
  return item ? item->canCollapse() : false;
}

// The divider's lower limit comes from the first pane's minimum and the second pane's maximum,
// whichever is stricter. With the first starting at 0 and a minimum of 80, and the second ending
// at 500 with a maximum of 300 and a divider of 10, the limits are 80 and 190, so 190 holds.
std::optional<double> SplitViewController::constrainMinCoordinate(SplitView& split, double proposed,
                                                                  long i) {
  const auto& panes = split.subviews();
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= panes.size()) return proposed;
  const View& first = *panes[static_cast<std::size_t>(i)];
  const View& second = *panes[static_cast<std::size_t>(i) + 1];
  double result = proposed;
  if (SplitViewItem* a = itemOfPane(first); a && !a->isCollapsed() && a->minimumThickness() > 0)
    result = std::max(result, split.startOf(first.frame()) + a->minimumThickness());
  if (SplitViewItem* b = itemOfPane(second); b && !b->isCollapsed() && b->maximumThickness() >= 0)
    result = std::max(result, split.positionOfDividerAtIndex(i + 1) - split.dividerThickness() -
                                  b->maximumThickness());
  return result;
}

// The mirror case: the first pane's maximum and the second pane's minimum bound the divider from
// above, and the smaller value holds. For the same panes, a first maximum of 250 and a second
// minimum of 100 give 250 and 390, so 250.
std::optional<double> SplitViewController::constrainMaxCoordinate(SplitView& split, double proposed,
                                                                  long i) {
  const auto& panes = split.subviews();
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= panes.size()) return proposed;
  const View& first = *panes[static_cast<std::size_t>(i)];
  const View& second = *panes[static_cast<std::size_t>(i) + 1];
  double result = proposed;
  if (SplitViewItem* a = itemOfPane(first); a && !a->isCollapsed() && a->maximumThickness() >= 0)
    result = std::min(result, split.startOf(first.frame()) + a->maximumThickness());
  if (SplitViewItem* b = itemOfPane(second); b && !b->isCollapsed() && b->minimumThickness() > 0)
    result = std::min(result, split.positionOfDividerAtIndex(i + 1) - split.dividerThickness() -
                                  b->minimumThickness());
  return result;
}

// Returning true stops the split view from running its own proportional layout, which knows
// nothing of limits or priorities.
bool SplitViewController::resizeSubviewsWithOldSize(SplitView&, Size) {
  fitPanes();
  return true;
}

}  // namespace pf
