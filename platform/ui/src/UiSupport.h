#pragma once

#include <cstddef>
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

// The units of the line break that starts at `at`: a line feed, a carriage return (the
// engine's line end in a field of several lines) or the two as one break, as the display
// breaks them; 0 when none starts there.
inline std::size_t lineBreakAt(const std::u16string& u, std::size_t at) {
  if (at >= u.size()) return 0;
  if (u[at] == u'\n') return 1;
  if (u[at] != u'\r') return 0;
  return at + 1 < u.size() && u[at + 1] == u'\n' ? 2 : 1;
}
// The units of the line break that ends at `end` (after `from`); 0 when none does.
inline std::size_t lineBreakBefore(const std::u16string& u, std::size_t end, std::size_t from = 0) {
  if (end <= from || end > u.size()) return 0;
  if (u[end - 1] == u'\r') return 1;
  if (u[end - 1] != u'\n') return 0;
  return end - 1 > from && u[end - 2] == u'\r' ? 2 : 1;
}

}  // namespace pf::ui_detail
