#pragma once

#include "foundation/Common/OZCommon_NSStringConversionHelpers.h"

// The same makers for mutable strings; platform strings are values here, so a
// mutable one is simply a string the caller may change.
struct OZCommon_NSMutableStringConversionHelpers {
  static pf::String stringWithUTF16String_length(const char16_t* text, size_t length) {
    return OZCommon_NSStringConversionHelpers::stringWithUTF16String_length(text, length);
  }
  static std::optional<pf::String> stringWithUTF32String(const wchar_t* text) {
    return OZCommon_NSStringConversionHelpers::stringWithUTF32String(text);
  }
  static std::optional<pf::String> stringWithUTF32String_length(const wchar_t* text,
                                                                size_t length) {
    return OZCommon_NSStringConversionHelpers::stringWithUTF32String_length(text, length);
  }
  static std::optional<pf::String> stringWith_utf8_std_string(const std::string& text) {
    return OZCommon_NSStringConversionHelpers::stringWith_utf8_std_string(text);
  }
  static std::optional<pf::String> stringWith_std_wstring(const std::wstring& text) {
    return OZCommon_NSStringConversionHelpers::stringWith_std_wstring(text);
  }
};
