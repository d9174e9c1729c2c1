/*
 * Converts wide, UTF-16 and narrow text to and from the platform string, leaving the conversion
 * itself to pf::String. Going in, a null pointer gives an empty optional; coming out, a missing
 * string or a failed conversion gives empty text. The mutable variants forward to the plain ones,
 * and the narrow pointer variants go through one null-checking helper.
 */
#include "foundation/Common/StringConversionHelpers.h"

#include <cwchar>

namespace {

// Tests for null before the bytes are read; the std::string overloads cannot be null and call
// pf::String directly.
std::optional<pf::String> decode(const char* text, const pf::String::Encoding& encoding) {
  if (!text) return std::nullopt;
  return pf::String::fromBytes(text, encoding);
}

}  // namespace

// The length bounds the text, so no terminator is needed; null gives no string even when length is
// 0.
std::optional<pf::String> ToCFString(const wchar_t* text, size_t length) {
  if (!text) return std::nullopt;
  return pf::String::fromWide(std::wstring_view(text, length));
}

std::optional<pf::String> ToCFString(const wchar_t* text) {
  if (!text) return std::nullopt;
  return pf::String::fromWide(text);
}

std::optional<pf::String> ToCFString(const std::wstring& text) {
  return pf::String::fromWide(text);
}

// Platform strings are values here: a mutable one is the same string.
std::optional<pf::String> ToMutableCFString(const wchar_t* text, size_t length) {
  return ToCFString(text, length);
}

std::optional<pf::String> ToMutableCFString(const wchar_t* text) {
  return ToCFString(text);
}

std::optional<pf::String> ToMutableCFString(const std::wstring& text) {
  return ToCFString(text);
}

std::wstring ToWString(const char16_t* text, size_t length) {
  if (!text) return {};
  return pf::String::fromUtf16(text, length).wide().value_or(std::wstring());
}

// A missing string and one that fails to convert both return empty, so a caller that must tell
// them apart has to test the optional first.
std::wstring CFStringToWString(const std::optional<pf::String>& text) {
  if (!text) return {};
  return text->wide().value_or(std::wstring());
}

std::string CFStringToUTF8(const std::optional<pf::String>& text) {
  if (!text) return {};
  return text->utf8().value_or(std::string());
}

std::optional<pf::String> UTF8ToCFString(const char* text) {
  return decode(text, pf::String::Encoding::utf8());
}

std::optional<pf::String> UTF8ToCFString(const std::string& text) {
  return pf::String::fromUtf8(text);
}

std::optional<pf::String> MacRomanToCFString(const char* text) {
  return decode(text, pf::String::Encoding::macRoman());
}

std::optional<pf::String> MacRomanToCFString(const std::string& text) {
  return pf::String::fromBytes(text, pf::String::Encoding::macRoman());
}

std::optional<pf::String> ASCIIToCFString(const char* text) {
  return decode(text, pf::String::Encoding::ascii());
}

std::optional<pf::String> ASCIIToCFString(const std::string& text) {
  return pf::String::fromBytes(text, pf::String::Encoding::ascii());
}
