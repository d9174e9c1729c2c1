/*
 * Describes an image by a given size or by a file whose header is read when first needed; pixel
 * data is not decoded here. The header supplies format, pixel counts and resolution, and a size
 * set explicitly wins over the one worked out from it.
 */
#include "pf/ui/Image.h"

#include "pf/ui/GraphicsContext.h"
#include "pf/ui/RenderHook.h"

namespace pf {

Ref<Image> Image::byReferencingFile(const std::string& path) {
  if (path.empty()) return {};
  return make<Image>(FileReference{path});
}

// There is no file to read, so the image starts out loaded.
Image::Image(Size size) : loaded_(true), size_(size) {}

Image::Image(FileReference file) : path_(std::move(file.path)) {}

Image::~Image() = default;

void Image::load() const {
  if (loaded_) return;
  // Set before reading, so an unreadable file is tried once and not again on each query.
  loaded_ = true;
  header_ = ImageHeader::fromFile(path_);
}

bool Image::isValid() const {
  // An image without a file has nothing that could fail to load.
  if (path_.empty()) return true;
  load();
  return header_.has_value();
}

std::optional<ImageHeader::Format> Image::format() const {
  load();
  if (!header_) return std::nullopt;
  return header_->format;
}

Size Image::size() const {
  if (size_) return *size_;
  load();
  if (!header_) return Size{};
  // Points are 1/72 inch: 288 pixels at 144 dots per inch give 144 points.
  return Size{header_->pixelsWide * 72.0 / header_->dpiX,
              header_->pixelsHigh * 72.0 / header_->dpiY};
}

void Image::setSize(Size size) {
  size_ = size;
  notifyChange(*this, Change::Frame);
}

double Image::pixelsWide() const {
  load();
  return header_ ? header_->pixelsWide : size().width;
}

double Image::pixelsHigh() const {
  load();
  return header_ ? header_->pixelsHigh : size().height;
}

double Image::recommendedBackingScale() const {
  load();
  Size s = size();
  if (!header_ || s.width <= 0) return 1;
  // 288 pixels shown over 144 points give a scale of 2.
  return header_->pixelsWide / s.width;
}

void Image::drawInRect(GraphicsContext& context, const Rect& rect, CompositingOperation op,
                       double fraction, bool respectFlipped) {
  context.drawImage(Ref<Image>(this), rect, op, fraction, respectFlipped);
}

}  // namespace pf
