/*
 * Wraps a platform image loaded from a file, measures it in pixels and draws it. NewNSImage hands
 * out a wrapper only for a valid image, and Render takes its drawing size from GetSize, so both
 * follow the same fitting rule.
 */
#include "app/core/Window/CMacNSImage.h"

#include <algorithm>

#include "app/core/Window/CHVImageLoc.h"
#include "pf/String.h"
#include "pf/ui/GraphicsContext.h"

namespace Ovalith {

std::unique_ptr<CMacImage> CMacImage::NewNSImage(const CP::v20::CPath& path) {
  auto text = pf::String::fromWide(path.str());
  auto utf8 = text ? text->utf8() : std::nullopt;
  if (!utf8 || utf8->empty()) return nullptr;
  pf::Ref<pf::Image> image = pf::Image::byReferencingFile(*utf8);
  if (!image || !image->isValid()) return nullptr;
  return std::make_unique<CMacNSImage>(std::move(image));
}

long CMacNSImage::GetSize(bool fitTo100, bool height) const {
  // -1 marks a missing image, as 0 could be a real size.
  if (!m_image) return -1;
  const double scale = m_image->recommendedBackingScale();
  const pf::Size points = m_image->size();
  const double w = points.width * scale;
  const double h = points.height * scale;
  double value = height ? h : w;
  const double larger = std::max(w, h);
  // Both sides shrink by the same factor: 600 by 400 pixels become 100 and 66, the latter cut from
  // 66.67. Smaller images are never enlarged.
  if (fitTo100 && larger > 100) value = value * 100 / larger;
  return static_cast<long>(value);
}

void CMacNSImage::Render(const CHVImageLoc& location, bool) {
  pf::GraphicsContext* context = location.canvas().device();
  if (!context || !m_image) return;
  const pf::Rect rect(0, 0, static_cast<double>(GetSize(true, false)),
                      static_cast<double>(GetSize(true, true)));
  context->drawImage(m_image, rect, pf::CompositingOperation::SourceOver, 1, true);
}

}  // namespace Ovalith
