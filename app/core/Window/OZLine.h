#pragma once

#include "pf/ui/Box.h"
#include "pf/ui/GraphicsContext.h"

// A box drawn as one horizontal 1-point line across its vertical middle, in the palette's
// dividing-line colour, however tall it is.
class OZLine : public pf::Box {
 public:
  using pf::Box::Box;

  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
};
