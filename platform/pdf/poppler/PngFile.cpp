#include <cairo.h>

#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/pdf/src/PopplerBackend.h"

// The module's entry that writes a drawn page as a PNG file (pf::pdf::writePng).
extern "C" __attribute__((visibility("default"))) bool pf_pdf_WritePng(const pf::pdf::Image& image,
                                                                       const std::string& path) {
  if (image.width <= 0 || image.height <= 0 ||
      image.stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width) ||
      image.height > std::numeric_limits<int>::max() / image.stride ||
      image.pixels.size() < static_cast<std::size_t>(image.stride) * image.height)
    return false;
  // Cairo reads the pixels as they are: the page's premultiplied ARGB is its own format.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_ARGB32, image.width,
      image.height, image.stride);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                  cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}
static_assert(std::is_same_v<decltype(&pf_pdf_WritePng), pf::pdf::WritePngEntry>);
