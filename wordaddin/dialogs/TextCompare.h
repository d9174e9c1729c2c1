#pragma once

#include <string_view>

namespace CocoaDialogs {

// Texts in the order of the current locale's collation: negative, 0 or positive. Ignoring
// case, letters that differ only in case compare equal.
struct StSetLocale {
  static int CompareText(std::wstring_view a, std::wstring_view b);
  static int CompareTextIgnoringCase(std::wstring_view a, std::wstring_view b);
};

}  // namespace CocoaDialogs
