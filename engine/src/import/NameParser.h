#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/FieldIds.h"

namespace OZ::Import {

// How a filter reads personal names (the author or the editor settings).
struct NameOptions {
  // 1 last name first, split at the first last/first separator; 2 first names first;
  // 3 last name first, split at the last separator ("de la Cruz JM").
  int order = 1;
  // 1 as written; 2 reduced to initials; 3 initials spelt out with their periods ("JM" →
  // "J. M.", "Robert M" → "Robert M.").
  int firstNames = 1;
  // Between two names in one value: 1 none (one name per value), 2 ";", 3 ",", 4 " and ",
  // 5 separatorText.
  int separator = 1;
  std::wstring separatorText;
  // Between last and first name: 1 ",", 2 a space, 3 ";", 4 ".", 5 lastFirstText.
  int lastFirst = 1;
  std::wstring lastFirstText;
  // Text in parentheses after a name: 1 kept with it, 2 sent to parenthesesField.
  int parentheses = 1;
  Store::FieldId parenthesesField = 0;
};

// Reads personal names into the form the library keeps: "Last, First" or
// "Last, First, Suffix", particles ("van", "de la") with the last name.
class NameParser {
 public:
  explicit NameParser(NameOptions options = {});

  // The names of one value. Text in parentheses that the options send away is
  // added to `moved` (without the parentheses).
  std::vector<std::wstring> parse(std::wstring_view value,
                                  std::vector<std::wstring>* moved = nullptr) const;

  // Pieces of names, shared with the BibTeX reader.
  static bool isParticle(std::wstring_view word);
  static bool isSuffix(std::wstring_view word);
  // "Last, First[, Suffix]"; a name without first names is the last name alone.
  static std::wstring format(std::wstring_view last, std::wstring_view first,
                             std::wstring_view suffix);
  // A name in reading order ("Ludwig van Brakel", "Marvin Luther Kingsmere Jr.").
  static std::wstring fromReadingOrder(std::wstring_view name);
  // Initials with periods: "John Adam" → "J. A.", "J.-P." stays.
  static std::wstring initials(std::wstring_view first);

 private:
  std::wstring one(std::wstring_view name) const;
  std::wstring betweenSeparator() const;
  std::wstring lastFirstSeparator() const;

  NameOptions options_;
};

}  // namespace OZ::Import
