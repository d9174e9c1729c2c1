/*
 * Answers a split view's questions about divider positions from two limits. Equal limits pin
 * divider 0 of a vertical split, while later dividers are bounded relative to a pane's left edge.
 * Both limits are 0 until awakeFromNib runs, so limits of one's own must be set after it.
 */
#include "app/core/Window/TopBarLayoutController.h"

#include <algorithm>

#include "pf/NotificationCenter.h"

TopBarLayoutController::~TopBarLayoutController() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void TopBarLayoutController::awakeFromNib() {
  // Limits go before the move, so a constraint query made during it sees 32 and not 0.
  minConstraint_ = kDefaultBarHeight;
  maxConstraint_ = kDefaultBarHeight;
  if (pf::SplitView* split = splitter()) split->setPositionOfDividerAtIndex(kDefaultBarHeight, 0);
}

namespace {

std::optional<double> topBarPaneLeftEdge(const pf::SplitView& split, long i) {
  const auto& panes = split.subviews();
  // No such pane gives no edge, and the callers then accept the proposed position.
  if (i < 0 || static_cast<std::size_t>(i) >= panes.size()) return std::nullopt;
  return panes[static_cast<std::size_t>(i)]->frame().minX();
}

}  // namespace

std::optional<double> TopBarLayoutController::constrainMinCoordinate(pf::SplitView& split,
                                                                     double proposed, long i) {
  if (split.isVertical() && i == 0) return minConstraint_;
  if (auto edge = topBarPaneLeftEdge(split, i)) return *edge + maxConstraint_;
  return proposed;
}

std::optional<double> TopBarLayoutController::constrainMaxCoordinate(pf::SplitView& split,
                                                                     double proposed, long i) {
  if (i == 0) return maxConstraint_;
  if (auto edge = topBarPaneLeftEdge(split, i + 1)) return *edge + minConstraint_;
  return proposed;
}

std::optional<double> TopBarLayoutController::constrainSplitPosition(pf::SplitView& split, double p,
                                                                     long i) {
  // std::clamp requires minConstraint_ <= maxConstraint_; the setters don't check this, so their
  // callers must keep the order.
  if (split.isVertical() && i == 0) return std::clamp(p, minConstraint_, maxConstraint_);
  return p;
}
