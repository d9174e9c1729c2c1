#pragma once

#include <memory>
#include <optional>

#include "app/core/Window/CMacImage.h"
#include "foundation/CPHelpers2.0/CPath.h"

namespace Ovalith {

class CHVImageLoc;

// An image file loaded for display: its size as text attributes, and drawing.
class CHVImage {
 public:
  CHVImage() = default;
  ~CHVImage() { release_image(); }
  CHVImage(const CHVImage&) = delete;
  CHVImage& operator=(const CHVImage&) = delete;

  // Releases what is loaded, then loads the file; false (and the failed flag) when it
  // is no image.
  bool load(const CP::v20::CPath& path);
  void draw(const CHVImageLoc& location, bool flag);
  // Writes the attribute's text (ImageAttribute) into the buffer, terminated; nothing
  // when no image is loaded (but for the clipboard's availability) or there is no room.
  void get_attribute(int attribute, wchar_t* text, long count);
  void release_image();

  bool is_loaded() const { return static_cast<bool>(m_image); }
  bool load_failed() const { return m_loadFailed; }
  CMacImage* image() const { return m_image.get(); }

 private:
  struct BackingFile {
    bool deleteOnRelease = false;
    CP::v20::CPath path;
  };

  std::unique_ptr<CMacImage> m_image;
  std::optional<BackingFile> m_file;
  bool m_loadFailed = false;
};

}  // namespace Ovalith
