#pragma once

#include "app/core/Window/CMacImage.h"
#include "pf/Ref.h"
#include "pf/ui/Image.h"

namespace Ovalith {

// The platform image of a file, read when first needed.
class CMacNSImage : public CMacImage {
 public:
  explicit CMacNSImage(pf::Ref<pf::Image> image) : m_image(std::move(image)) {}

  long GetSize(bool fitTo100, bool height) const override;
  // Draws the whole image at (0, 0) with its fitted size, over what is there.
  void Render(const CHVImageLoc& location, bool flag) override;
  // Saving is not supported: 6.
  int Save(const CP::v20::CPath& path) override { return 6; }
  bool NeedsReloadBeforeRendering() const override { return false; }

  pf::Image* image() const { return m_image.get(); }

 private:
  pf::Ref<pf::Image> m_image;
};

}  // namespace Ovalith
