/*
 * Draws the cell's image centred in the frame, shrunk to fit with its proportions kept. A value
 * that is not an image, or an image without area, draws nothing.
 */
#include "pf/ui/ImageCell.h"

#include <algorithm>

#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"

namespace pf {

ImageCell::ImageCell() = default;

ImageCell::~ImageCell() = default;

void ImageCell::drawInteriorWithFrame_inView(GraphicsContext& context, const Rect& frame, View&) {
  Ref<Image> image = value_.isObject() ? value_.objectAs<Image>() : nullptr;
  if (!image) return;
  Size shown = image->size();
  if (shown.width <= 0 || shown.height <= 0) return;
  // The 1.0 prevents enlarging. A 200 by 100 image in a 100 by 100 frame gets 0.5 and is drawn 100
  // by 50, 25 from the frame's minY.
  const double scale = std::min({1.0, frame.width() / shown.width, frame.height() / shown.height});
  shown = Size{shown.width * scale, shown.height * scale};
  const Rect at(frame.minX() + (frame.width() - shown.width) / 2,
                frame.minY() + (frame.height() - shown.height) / 2, shown.width, shown.height);
  context.drawImage(image, at, CompositingOperation::SourceOver, 1, true);
  if (style_ == BackgroundStyle::Dark) context.markLastOnDarkBackground();
}

}  // namespace pf
