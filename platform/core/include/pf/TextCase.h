#pragma once

#include <cwctype>
#include <string>
#include <string_view>

namespace pf {

// The text with every character lowered by the C library's wide case mapping, one
// character for one: for comparing names and search terms without regard to case.
inline std::wstring lowercased(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

}  // namespace pf
