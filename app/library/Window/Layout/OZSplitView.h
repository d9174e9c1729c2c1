#pragma once

#include "pf/ui/SplitView.h"

namespace pf {
class SplitViewController;
}

// The library window's split view: its dividers are drawn in the palette's dividing-line
// colour, as the window's other lines are.
class OZSplitView : public pf::SplitView {
 public:
  using pf::SplitView::SplitView;

  pf::Ref<pf::Color> dividerColor() const override;

  // A split view of this kind for a split-view controller's view, the controller its delegate.
  static void loadInto(pf::SplitViewController& controller, bool vertical);
};
