#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf::spell {
class SpellChecker;
}

// One file the dictionary loader reads: a term list or a spelling word file, whose terms
// go into the user's dictionary.
//
// A term list holds a term a line before a tab (what follows the tab is the term's
// abbreviations or counts, and is not read); lines without a tab are not terms. A file
// without a tab on any line is a spelling word file: one word a line (a Hunspell word list's
// count on its first line and the flags after a "/" are not words). Lines end at a line
// feed or a carriage return, and the last line counts without a line end. The text is
// UTF-8, or Windows-1252 when it is not valid UTF-8. A term of several words teaches each
// of its words: a spelling dictionary holds words.
class LexDocument {
 public:
  // The terms of a file's bytes, in UTF-8, in order.
  static std::vector<std::string> termsOfData(std::string_view data);

  // Teaches the checker the file's terms; the number of terms, or nothing (with `why`) when
  // the user's dictionary could not be written.
  std::optional<int> processData(std::string_view data, pf::spell::SpellChecker& checker,
                                 std::string* why);
  // Reads the file's data (the type is not looked at): false, with `error`, when the terms
  // could not be taught.
  bool readFromData_ofType_error(std::string_view data, const std::string& type,
                                 pf::spell::SpellChecker& checker, std::string* error);

  int count() const { return m_count; }
  // "Successfully added N terms to system dictionary."
  std::string summary() const;

 private:
  int m_count = 0;
};
