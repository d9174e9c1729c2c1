#pragma once

#include <filesystem>

#include "foundation/CPHelpers2.0/CPath.h"

namespace foundation_test {

// A path of the file system as the file helpers take it.
inline Ovalith::CP::v20::CPath P(const std::filesystem::path& p) {
  return Ovalith::CP::v20::CPath(p.string());
}

}  // namespace foundation_test
