#pragma once

#include <string>

#include "pf/pdf/Backend.h"

namespace pf::pdf {

// A drawn page as the bytes of a baseline TIFF file (8-bit RGB with unassociated alpha,
// uncompressed, 72 pixels an inch), the form the pasteboard carries pictures in; empty for
// an empty or inconsistent image.
std::string tiffData(const Image& image);

}  // namespace pf::pdf
