/*
 * Walks the panes from first to last, carrying the start of the next pane in y.
 */
#include "app/core/Window/StackedBarLayout.h"

#include <algorithm>
#include <cmath>

#include "pf/ui/SplitView.h"

void layOutStackedBars(pf::SplitView& split, double barHeight) {
  pf::Rect b = split.bounds();
  double y = 0;
  auto panes = split.subviews();
  for (std::size_t i = 0; i < panes.size(); ++i) {
    double height = 0;
    double next = y;
    if (i + 1 == panes.size()) {
      height = std::max(0.0, b.height() - y);
    } else {
      // With bars of 20 and a divider of 1.5, the second pane starts at trunc(21.5) = 21.
      next = std::trunc(y + barHeight + split.dividerThickness());
      height = next > b.height() ? b.height() - y : barHeight;
    }
    panes[i]->setFrame(pf::Rect(b.minX(), y, b.width(), height));
    y = next;
  }
}
