#pragma once

#include <string>
#include <string_view>

namespace OZ::Query {

// The form in which searches compare text: the word index's own folding
// (unicode61 with diacritics removed: lower case, and Latin letters without
// their accents), with upper case kept when case matters. Both sides of a
// comparison are folded the same way, so that reading a record and asking the
// index agree.
class TextFold {
 public:
  static std::wstring fold(std::wstring_view text, bool matchCase);
  static void foldInto(std::wstring_view text, bool matchCase, std::wstring& out);
  // Whether the word index counts the character as part of a word.
  static bool isWordChar(wchar_t c);
};

}  // namespace OZ::Query
