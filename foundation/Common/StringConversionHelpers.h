#pragma once

// Crossing between the platform-neutral text forms (wide strings, UTF-8) and
// the platform string. "No string" is an empty optional.

#include <cstddef>
#include <optional>
#include <string>

#include "pf/String.h"

// Wide text as a platform string; none when it holds a value that is not a
// Unicode character.
std::optional<pf::String> ToCFString(const wchar_t* text, size_t length);
std::optional<pf::String> ToCFString(const wchar_t* text);
std::optional<pf::String> ToCFString(const std::wstring& text);
std::optional<pf::String> ToMutableCFString(const wchar_t* text, size_t length);
std::optional<pf::String> ToMutableCFString(const wchar_t* text);
std::optional<pf::String> ToMutableCFString(const std::wstring& text);

// 16-bit text as wide text; empty when it is not valid UTF-16.
std::wstring ToWString(const char16_t* text, size_t length);

// Empty for no string (and for a string holding an unpaired surrogate).
std::wstring CFStringToWString(const std::optional<pf::String>& text);
std::string CFStringToUTF8(const std::optional<pf::String>& text);

// Narrow text read in one encoding; none when the bytes are not valid in it.
std::optional<pf::String> UTF8ToCFString(const char* text);
std::optional<pf::String> UTF8ToCFString(const std::string& text);
std::optional<pf::String> MacRomanToCFString(const char* text);
std::optional<pf::String> MacRomanToCFString(const std::string& text);
std::optional<pf::String> ASCIIToCFString(const char* text);
std::optional<pf::String> ASCIIToCFString(const std::string& text);
