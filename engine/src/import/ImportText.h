#pragma once

#include <cwctype>
#include <string_view>

namespace OZ::Import {

// The text without the blanks at its end.
inline std::wstring_view trimRight(std::wstring_view s) {
  while (!s.empty() && std::iswspace(s.back()))
    s.remove_suffix(1);
  return s;
}

// The text without the blanks at either end.
inline std::wstring_view trim(std::wstring_view s) {
  while (!s.empty() && std::iswspace(s.front()))
    s.remove_prefix(1);
  return trimRight(s);
}

}  // namespace OZ::Import
