#pragma once

#include "pf/ui/ScrollView.h"

// A clip view whose document is laid out from the top-left corner.
class OZFlippedClipView : public pf::ClipView {
 public:
  using pf::ClipView::ClipView;
  bool isFlipped() const override { return true; }
};
