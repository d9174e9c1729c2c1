/*
 * Answers a split view's questions about divider limits and pane resizing. Divider 0 of a vertical
 * split follows the two stored limits; the others are limited relative to the left edges of their
 * neighbouring panes, or keep the proposed value when there is no such pane.
 */
#include "app/core/Window/SideBarLayoutController.h"

#include <algorithm>

void SideBarLayoutController::awakeFromNib() {
  minConstraint_ = kDefaultMinimum;
  maxConstraint_ = kDefaultMaximum;
  savedSize_ = 0;
  // The limits are set before the move, so a constraint query it causes does not see the initial
  // zeros.
  if (pf::SplitView* split = splitter()) split->setPositionOfDividerAtIndex(kDefaultMinimum, 0);
}

std::optional<double> SideBarLayoutController::leftEdgeOfPane(const pf::SplitView& split, long i) {
  const auto& panes = split.subviews();
  // The negative test comes first because the cast would turn -1 into a huge index.
  if (i < 0 || static_cast<std::size_t>(i) >= panes.size()) return std::nullopt;
  return panes[static_cast<std::size_t>(i)]->frame().minX();
}

std::optional<double> SideBarLayoutController::constrainMinCoordinate(pf::SplitView& split,
                                                                      double proposed, long i) {
  if (split.isVertical() && i == 0) return minConstraint_;
  if (auto edge = leftEdgeOfPane(split, i)) return *edge + kPaneMargin;
  return proposed;
}

std::optional<double> SideBarLayoutController::constrainMaxCoordinate(pf::SplitView& split,
                                                                      double proposed, long i) {
  if (split.isVertical() && i == 0) return maxConstraint_;
  if (auto edge = leftEdgeOfPane(split, i + 1)) return *edge + 1 + kPaneMargin;
  return proposed;
}

std::optional<double> SideBarLayoutController::constrainSplitPosition(pf::SplitView& split,
                                                                      double p, long i) {
  // With limits 64 and 240, a position of 300 becomes 240. std::clamp needs the minimum not to
  // exceed the maximum, and the setters do not check that.
  if (split.isVertical() && i == 0) return std::clamp(p, minConstraint_, maxConstraint_);
  return p;
}

std::optional<bool> SideBarLayoutController::shouldAdjustSizeOfSubview(pf::SplitView& split,
                                                                       pf::View& pane) {
  return split.subviews().empty() || split.subviews().front().get() != &pane;
}
