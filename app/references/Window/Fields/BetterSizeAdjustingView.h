#pragma once

#include "pf/ui/View.h"

// A flipped view that keeps its tagged subviews at fixed tops while it is resized: a subview
// with tag t (1 or more) stays at a top of t - 1.
class BetterSizeAdjustingView : public pf::View {
 public:
  using pf::View::View;
  bool isFlipped() const override { return true; }
  void resizeSubviewsWithOldSize(pf::Size oldSize) override;
};
