#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

// The text conversions between UTF-8, UTF-16 and wide text (UTF-32 in wchar_t), each under
// one of two rules:
// - strict, for paths, files and stored data: nothing when the input holds what is not a
//   character in its form (malformed UTF-8, an unpaired surrogate, a wide value that is no
//   Unicode scalar value). U+0000 is a character: code that hands text to C interfaces
//   refuses it itself.
// - replacing (the ...Replacing forms), for display, logs and readers that must not lose the
//   rest of a text: each bad byte of UTF-8, each unpaired surrogate and each wide value that is
//   no character becomes one U+FFFD.
[[nodiscard]] std::optional<std::wstring> utf8ToWide(std::string_view utf8);
std::wstring utf8ToWideReplacing(std::string_view utf8);
// The same into `out`, whose room is reused: for converting many texts.
void utf8ToWideReplacing(std::string_view utf8, std::wstring& out);

[[nodiscard]] std::optional<std::string> wideToUtf8(std::wstring_view wide);
std::string wideToUtf8Replacing(std::wstring_view wide);
void appendUtf8Replacing(std::string& out, std::wstring_view wide);

// UTF-8 as it can be shown: the valid characters kept, each bad byte a U+FFFD.
std::string utf8Replacing(std::string_view bytes);

[[nodiscard]] std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);
std::u16string utf8ToUtf16Replacing(std::string_view utf8);

[[nodiscard]] std::optional<std::string> utf16ToUtf8(std::u16string_view units);
std::string utf16ToUtf8Replacing(std::u16string_view units);

[[nodiscard]] std::optional<std::wstring> utf16ToWide(std::u16string_view units);
std::wstring utf16ToWideReplacing(std::u16string_view units);

[[nodiscard]] std::optional<std::u16string> wideToUtf16(std::wstring_view wide);
std::u16string wideToUtf16Replacing(std::wstring_view wide);

// Windows code page 1252, as ICU's converter reads it: every byte is a character, the five
// bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) the C1 control of the same number.
char32_t cp1252Character(unsigned char byte);
std::string cp1252ToUtf8(std::string_view bytes);
// Narrow text of unknown form, as older files and callers hand it over: the bytes as they are
// when they are valid UTF-8, else read as code page 1252. Never fails and loses nothing.
std::string utf8OrCp1252ToUtf8(std::string_view bytes);

}  // namespace pf
