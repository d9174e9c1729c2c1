#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

// Standard base64 (RFC 4648, with '=' padding), as property lists, documents and web
// services carry binary data in text.
std::string base64Encode(std::string_view bytes);

// The bytes of base64 text; white space between digits is skipped. Anything else that is
// not a digit, a digit after padding, or a length no encoder writes makes it fail.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace pf
