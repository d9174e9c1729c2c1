#pragma once

#include <string>

#include "foundation/Common/CStyledString.h"

namespace OZ::Format {

// Text without any style run.
inline CStyledString Plain(const std::wstring& text) {
  return CStyledString(text.c_str(), static_cast<int>(text.size()));
}

}  // namespace OZ::Format
