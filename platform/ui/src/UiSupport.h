#pragma once

#include <string>
#include <string_view>

#include "pf/String.h"

namespace pf::ui_detail {

// Window-side objects live on the main thread; a call from elsewhere is a platform fault.
void requireMainThread(const char* what);
// UTF-8 for questions and logs (unpaired surrogates become U+FFFD).
inline std::string utf8(const String& s) {
  return s.displayUtf8();
}
// Text from UTF-8, one U+FFFD per bad byte.
String fromUtf8(std::string_view s);
// ASCII case folding, for file extensions and type names.
std::string lower(std::string_view s);

}  // namespace pf::ui_detail
