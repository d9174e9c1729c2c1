/*
 * Holds at most one loaded image together with the path it came from. Loading releases the
 * previous image first, and drawing and attribute queries go to the image held.
 */
#include "app/core/Window/CHVImage.h"

#include <filesystem>
#include <system_error>

#include "app/core/Window/ImageAttributes.h"
#include "pf/String.h"

namespace Ovalith {

bool CHVImage::load(const CP::v20::CPath& path) {
  // The old image is gone even if the new one fails. This comes first because it clears the failed
  // flag set below.
  release_image();
  m_image = Attributes::get_image(path);
  if (!m_image) {
    m_loadFailed = true;
    return false;
  }
  // With the flag false, release_image leaves the file on disk.
  m_file = BackingFile{false, path};
  return true;
}

void CHVImage::draw(const CHVImageLoc& location, bool flag) {
  if (m_image) m_image->Render(location, flag);
}

void CHVImage::get_attribute(int attribute, wchar_t* text, long count) {
  if (!text || count <= 0) return;
  if (!m_image && attribute != kImageClipboardAvailable) return;
  Attributes::buffer out{text, count};
  switch (attribute) {
    case kImageHeight:
    case kImageWidth:
    case kImageHeightFitted:
    case kImageWidthFitted:
      (void)Attributes::get_size(m_image.get(), attribute, out);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      (void)Attributes::get_clipboard(m_image.get(), attribute, out);
      break;
    case kImageSource:
      (void)Attributes::get_image_source(m_file ? &m_file->path : nullptr, out);
      break;
    default:
      text[0] = L'\0';
      break;
  }
}

void CHVImage::release_image() {
  m_loadFailed = false;
  m_image.reset();
  if (m_file && m_file->deleteOnRelease) {
    if (auto name = pf::String::fromWide(m_file->path.str()))
      if (auto utf8 = name->utf8()) {
        // The error code form reports a failed removal without throwing, which matters as the
        // destructor runs this.
        std::error_code ec;
        std::filesystem::remove(*utf8, ec);
      }
  }
  m_file.reset();
}

}  // namespace Ovalith
