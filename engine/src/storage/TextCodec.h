#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace OZ::Store {

// The engine's rules for its text, over the platform's conversions (pf/TextConversion.h):
// library text (UTF-8 in files, UTF-32 in std::wstring) is read and written with the
// replacing rule, so a damaged field costs only its bad bytes; narrow text from callers
// and older files is UTF-8 when valid, else code page 1252.
class TextCodec {
 public:
  // Each byte that is not part of a character becomes U+FFFD.
  static std::wstring toWide(std::string_view utf8);
  // The same into `out`, whose room is reused: for converting many texts.
  static void toWide(std::string_view utf8, std::wstring& out);
  // Surrogates and values beyond U+10FFFF become U+FFFD, so the length in
  // characters never changes.
  static std::string toUtf8(std::wstring_view wide);
  static void appendUtf8(std::string& out, std::wstring_view wide);

  static bool isValidUtf8(std::string_view bytes);
  static std::string cp1252ToUtf8(std::string_view bytes);
  // Narrow text from a caller: UTF-8 when it is valid UTF-8, else Windows-1252.
  static std::string toUtf8FromCaller(std::string_view bytes);
  // A path handed over as narrow text, read the same way.
  static std::filesystem::path pathFromCaller(std::string_view bytes);
};

}  // namespace OZ::Store
