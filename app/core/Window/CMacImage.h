#pragma once

#include <memory>

#include "foundation/CPHelpers2.0/CPath.h"

namespace Ovalith {

class CHVImageLoc;

// A platform image as the image wrapper uses it.
class CMacImage {
 public:
  virtual ~CMacImage() = default;

  // A platform image that refers to the file; null when the file is no image.
  static std::unique_ptr<CMacImage> NewNSImage(const CP::v20::CPath& path);

  // The width (or the height) in pixels: points times the recommended backing scale,
  // scaled when fitting so that the larger side is at most 100. Truncated.
  virtual long GetSize(bool fitTo100, bool height) const = 0;
  virtual void Render(const CHVImageLoc& location, bool flag) = 0;
  virtual int Save(const CP::v20::CPath& path) = 0;
  virtual bool NeedsReloadBeforeRendering() const = 0;
};

}  // namespace Ovalith
