#pragma once

#include <string>
#include <string_view>

// Narrow text of the add-in: UTF-8, read back as Windows Latin 1 when it is
// not UTF-8 so that no text is lost.
class TextCodec {
 public:
  // Characters outside Unicode and unpaired surrogates become U+FFFD.
  static std::string ToUtf8(std::wstring_view text);
  static std::wstring FromUtf8OrLatin1(std::string_view bytes);
};
