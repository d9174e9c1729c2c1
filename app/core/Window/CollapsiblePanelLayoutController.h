#pragma once

#include <optional>

#include "app/core/Window/SideBarLayoutController.h"

// The delegate of a split view whose last pane may collapse. Only that pane collapses, and
// every divider goes where it is dragged: the side bar's limits of the base do not apply.
class CollapsiblePanelLayoutController : public SideBarLayoutController {
 public:
  std::optional<bool> canCollapseSubview(pf::SplitView& split, pf::View& pane) override;
  std::optional<double> constrainMinCoordinate(pf::SplitView&, double proposed, long) override {
    return proposed;
  }
  std::optional<double> constrainMaxCoordinate(pf::SplitView&, double proposed, long) override {
    return proposed;
  }
  std::optional<double> constrainSplitPosition(pf::SplitView&, double p, long) override {
    return p;
  }
};
