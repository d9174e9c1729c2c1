/*
 * Converts between platform strings and UTF-8, UTF-16 or wide text by handing the work to
 * pf::String. Going in, text that cannot be converted gives no value; coming out, it gives an
 * empty string.
 */
#include "foundation/Common/OZCommon_NSStringConversionHelpers.h"

#include <cwchar>

pf::String OZCommon_NSStringConversionHelpers::stringWithUTF16String_length(const char16_t* text,
                                                                            size_t length) {
  return pf::String::fromUtf16(text, length);
}

std::optional<pf::String> OZCommon_NSStringConversionHelpers::stringWithUTF32String(
    const wchar_t* text) {
  // Tested before wcslen, which must not be given null.
  if (!text) return std::nullopt;
  return pf::String::fromWide(std::wstring_view(text, std::wcslen(text)));
}

std::optional<pf::String> OZCommon_NSStringConversionHelpers::stringWithUTF32String_length(
    const wchar_t* text, size_t length) {
  if (!text) return std::nullopt;
  // The given length rules, so a zero character inside it does not end the text.
  return pf::String::fromWide(std::wstring_view(text, length));
}

std::optional<pf::String> OZCommon_NSStringConversionHelpers::stringWith_utf8_std_string(
    const std::string& text) {
  return pf::String::fromUtf8(text);
}

std::optional<pf::String> OZCommon_NSStringConversionHelpers::stringWith_std_wstring(
    const std::wstring& text) {
  return pf::String::fromWide(text);
}

std::string OZCommon_NSStringConversionHelpers::to_utf8_std_string(const pf::String& text) {
  // A failed conversion and an empty string look the same to the caller; call utf8() directly to
  // tell them apart.
  return text.utf8().value_or(std::string());
}

std::wstring OZCommon_NSStringConversionHelpers::to_std_wstring(const pf::String& text) {
  return text.wide().value_or(std::wstring());
}
