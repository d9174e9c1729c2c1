#include "pf/ui/GraphicsContext.h"

namespace pf {

void GraphicsContext::drawImage(const Ref<Image>& image, const Rect& rect, CompositingOperation op,
                                double fraction, bool respectFlipped) {
  DrawOp d;
  d.kind = DrawOp::Kind::Image;
  d.rect = rect;
  d.image = image;
  d.operation = op;
  d.fraction = fraction;
  d.respectFlipped = respectFlipped && flipped_;
  ops_.push_back(std::move(d));
}

void GraphicsContext::fillRect(const Rect& rect, const Ref<Color>& color) {
  DrawOp d;
  d.kind = DrawOp::Kind::FillRect;
  d.rect = rect;
  d.color = color;
  ops_.push_back(std::move(d));
}

void GraphicsContext::strokeRect(const Rect& rect, const Ref<Color>& color) {
  DrawOp d;
  d.kind = DrawOp::Kind::StrokeRect;
  d.rect = rect;
  d.color = color;
  ops_.push_back(std::move(d));
}

}  // namespace pf
