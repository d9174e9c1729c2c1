#pragma once

#include <string>

#include "pf/pdf/Backend.h"

namespace pf::pdf {

// Writes a drawn page as a PNG file (replacing one at the path), so that views that show
// image files can show it; false when the image is empty or the file cannot be written.
[[nodiscard]] bool writePng(const Image& image, const std::string& path);

}  // namespace pf::pdf
