#pragma once

#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"

// An image made in memory by drawing into it; the drawing is kept as its draw list, in
// the image's own coordinates (origin at the bottom left).
class OZDrawnImage : public pf::Image {
 public:
  explicit OZDrawnImage(pf::Size size) : pf::Image(size) {}

  pf::GraphicsContext& drawing() { return drawing_; }
  const pf::GraphicsContext& drawing() const { return drawing_; }

 private:
  pf::GraphicsContext drawing_;
};
