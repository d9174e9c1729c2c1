/*
 * Writes facts about an image (its size, clipboard state and source) as text into buffers the
 * caller provides, and creates images from paths. Each text answer goes through write, which
 * refuses a text that does not fit instead of cutting it.
 */
#include "app/core/Window/ImageAttributes.h"

#include <cwchar>
#include <string>

#include "app/core/Window/CMacImage.h"

namespace Ovalith::Attributes {

namespace {

// Writes text with its terminator when it fits.
bool write(buffer& out, const std::wstring& text) {
  // The terminator needs a place of its own: a text of 4 characters requires a count of at least
  // 5.
  if (!out.chars || out.count <= 0 || static_cast<long>(text.size()) >= out.count) return false;
  std::wmemcpy(out.chars, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

int get_size(const CMacImage* image, int attribute, buffer& out) {
  // Checked before the image, so a short buffer answers 5 even when there is no image.
  if (out.count < 10) return 5;
  const bool fitted = attribute == kImageHeightFitted || attribute == kImageWidthFitted;
  const bool height = attribute == kImageHeight || attribute == kImageHeightFitted;
  // A missing image counts as a negative size and so shares the error codes below.
  const long size = image ? image->GetSize(fitted, height) : -1;
  if (size < 0) return fitted ? 16 : 8;
  wchar_t text[32];
  std::swprintf(text, sizeof text / sizeof text[0], L"%d", static_cast<int>(size));
  return write(out, text) ? 0 : 5;
}

int get_clipboard(const CMacImage*, int attribute, buffer& out) {
  if (out.count < 2) return 5;
  // Every other clipboard attribute is answered with "0".
  const bool available = attribute == kImageClipboardAvailable && CImageClip::is_image_available();
  return write(out, available ? L"1" : L"0") ? 0 : 5;
}

int get_image_source(const CP::v20::CPath* path, buffer& out) {
  const std::wstring text = path ? path->str() : std::wstring(L"clipboard");
  return write(out, text) ? 0 : 5;
}

std::unique_ptr<CMacImage> get_image(const CP::v20::CPath& path) {
  return CMacImage::NewNSImage(path);
}

std::unique_ptr<CMacImage> get_file_icon(const CP::v20::CPath&) {
  return nullptr;
}

bool is_supported_filetype(const CP::v20::CPath&) {
  return true;
}

}  // namespace Ovalith::Attributes
