/*
 * Records drawing instead of painting: each draw call appends one DrawOp to ops_, in call order,
 * and fields it does not set keep their defaults. A few methods refine the newest op instead of
 * adding another, so they rely on ops_.back() being the op they mean. Nothing may be appended
 * between the two steps.
 */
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
  // The flag survives only if the context itself is flipped; in an unflipped context the request
  // has no effect.
  d.respectFlipped = respectFlipped && flipped_;
  ops_.push_back(std::move(d));
}

void GraphicsContext::drawImage(const Ref<Image>& image, const Rect& rect, const Rect& source,
                                CompositingOperation op, double fraction, bool respectFlipped) {
  drawImage(image, rect, op, fraction, respectFlipped);
  // The overload above has just pushed this image's op, so back() is the one that gets the source
  // rectangle.
  ops_.back().source = source;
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

void GraphicsContext::strokeLine(Point from, Point to, double lineWidth, const Ref<Color>& color) {
  DrawOp d;
  d.kind = DrawOp::Kind::StrokeLine;
  // For a line, points holds the start and then the end.
  d.points = {from, to};
  d.lineWidth = lineWidth;
  d.color = color;
  ops_.push_back(std::move(d));
}

void GraphicsContext::fillPolygon(std::vector<Point> corners, const Ref<Color>& color) {
  DrawOp d;
  d.kind = DrawOp::Kind::FillPolygon;
  // The corners were passed by value, so the op takes over the vector without a second copy.
  d.points = std::move(corners);
  d.color = color;
  ops_.push_back(std::move(d));
}

void GraphicsContext::fillOval(const Rect& rect, const Ref<Color>& color) {
  DrawOp d;
  d.kind = DrawOp::Kind::FillOval;
  d.rect = rect;
  d.color = color;
  ops_.push_back(std::move(d));
}

void GraphicsContext::strokeOval(const Rect& rect, double lineWidth, const Ref<Color>& color) {
  DrawOp d;
  d.kind = DrawOp::Kind::StrokeOval;
  d.rect = rect;
  d.lineWidth = lineWidth;
  d.color = color;
  ops_.push_back(std::move(d));
}

void GraphicsContext::fillLinearGradient(const Rect& rect, std::vector<Ref<Color>> colors,
                                         double angle) {
  DrawOp d;
  d.kind = DrawOp::Kind::LinearGradient;
  d.rect = rect;
  d.colors = std::move(colors);
  d.angle = angle;
  ops_.push_back(std::move(d));
}

void GraphicsContext::drawAttributedString(const AttributedString& text, const Rect& rect) {
  DrawOp d;
  d.kind = DrawOp::Kind::Text;
  d.rect = rect;
  // The op gets its own AttributedString built from the argument, since the caller's text is only
  // a reference and may change or go away before the ops are read.
  d.text = make<AttributedString>(text);
  ops_.push_back(std::move(d));
}

void GraphicsContext::drawAttributedStringOnOneLine(const AttributedString& text,
                                                    const Rect& rect) {
  drawAttributedString(text, rect);
  // Marks the text op pushed by the call above; a plain drawAttributedString leaves oneLine at its
  // default.
  ops_.back().oneLine = true;
}

// Does nothing when the list is empty or the newest op is not an image, so it has to follow
// drawImage directly, as in ImageCell.
void GraphicsContext::markLastOnDarkBackground() {
  if (!ops_.empty() && ops_.back().kind == DrawOp::Kind::Image) ops_.back().onDarkBackground = true;
}

}  // namespace pf
