#pragma once

#include <memory>

#include "foundation/CPHelpers2.0/CPath.h"

namespace Ovalith {

class CMacImage;

// What an image answers about itself, as text.
enum ImageAttribute : int {
  kImageHeight = 0,
  kImageWidth = 1,
  kImageHeightFitted = 2,
  kImageWidthFitted = 3,
  kImageClipboardFirst = 4,
  kImageClipboardAvailable = 6,
  kImageClipboardLast = 7,
  kImageSource = 8,
};

namespace Attributes {

// A caller's text buffer: its characters and how many it holds, terminator included.
struct buffer {
  wchar_t* chars = nullptr;
  long count = 0;
};

// Result codes: 0 done, 5 buffer too small, 6 not supported, 8 and 16 no size.
int get_size(const CMacImage* image, int attribute, buffer& out);
int get_clipboard(const CMacImage* image, int attribute, buffer& out);
int get_image_source(const CP::v20::CPath* path, buffer& out);
std::unique_ptr<CMacImage> get_image(const CP::v20::CPath& path);
// File icons are not available: none.
std::unique_ptr<CMacImage> get_file_icon(const CP::v20::CPath& path);
bool is_supported_filetype(const CP::v20::CPath& path);

}  // namespace Attributes

// Images dragged or on the clipboard: none are taken.
class CImageClip {
 public:
  static bool is_image_available() { return false; }
};

}  // namespace Ovalith
