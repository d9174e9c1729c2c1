#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "pf/String.h"

// Making platform strings from the neutral text forms, and back.
struct OZCommon_NSStringConversionHelpers {
  // UTF-16 units, taken as they are.
  static pf::String stringWithUTF16String_length(const char16_t* text, size_t length);
  // UTF-32 text up to its terminator, or of a given length; none when it holds
  // a value that is not a Unicode character.
  static std::optional<pf::String> stringWithUTF32String(const wchar_t* text);
  static std::optional<pf::String> stringWithUTF32String_length(const wchar_t* text, size_t length);
  // None when the bytes are not valid UTF-8.
  static std::optional<pf::String> stringWith_utf8_std_string(const std::string& text);
  // Every character, a zero included.
  static std::optional<pf::String> stringWith_std_wstring(const std::wstring& text);

  // Empty when the string holds an unpaired surrogate.
  static std::string to_utf8_std_string(const pf::String& text);
  static std::wstring to_std_wstring(const pf::String& text);
};
