/*
 * Answers by identity whether the pane is the split's last, testing for emptiness before calling
 * back().
 */
#include "app/core/Window/CollapsiblePanelLayoutController.h"

std::optional<bool> CollapsiblePanelLayoutController::canCollapseSubview(pf::SplitView& split,
                                                                         pf::View& pane) {
  return !split.subviews().empty() && split.subviews().back().get() == &pane;
}
