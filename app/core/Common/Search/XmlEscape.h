#pragma once

#include <string>
#include <string_view>

namespace Common {

// Wide text to UTF-8 and back; false when the text cannot be converted.
[[nodiscard]] bool ToUtf8(std::wstring_view wide, std::string& out);
[[nodiscard]] bool FromUtf8(std::string_view utf8, std::wstring& out);

}  // namespace Common
