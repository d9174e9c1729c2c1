#pragma once

#include <string>
#include <string_view>

namespace Common {

// Escaped UTF-8 for the content and attributes of "set_search" elements.
void AppendEscapedUtf8(std::string& out, std::string_view utf8);

}  // namespace Common
