#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HVServices {
class IDatabase;
}

// One gathered term of a subject bibliography: the text shown and the text it is ordered
// by, the field it was first found in, and the keys of the references that hold it (each
// once, in the order they were met; their number is the term's record count).
struct termCriteria {
  bool selected = false;
  std::int16_t fieldID = 0;
  std::vector<std::string> recordKeys;
  std::wstring displayText;
  std::wstring sortKey;

  // Leading punctuation dropped, white space made single and trimmed; the sort key in
  // capitals, and an all-digit key padded with zeros to 20 characters so numbers order by
  // value.
  void Normalize();
  static void Normalize(std::wstring& text, bool upperCase);
  // Each control character (a line break) becomes "; ".
  static void RemoveInternalLineBreaks(std::wstring& text);
  // Both texts as the engine indexes the field's terms (a name as "Family, Given"); a
  // display text ending in a comma then loses that comma. The library may be null.
  void SetUpAuthor(HVServices::IDatabase* library);

  std::int64_t recordCount() const { return static_cast<std::int64_t>(recordKeys.size()); }

  // By sort key, code value by code value; a key that is the start of the other first.
  bool operator<(const termCriteria& other) const { return sortKey < other.sortKey; }
  bool operator>(const termCriteria& other) const { return other < *this; }
  bool operator!=(const termCriteria& other) const { return sortKey != other.sortKey; }
};

using TermVector = std::vector<std::unique_ptr<termCriteria>>;

// The orders of the terms: by sort key, and by record count.
bool lessTermP(const termCriteria* a, const termCriteria* b);
bool greaterTermP(const termCriteria* a, const termCriteria* b);
bool lessRecsP(const termCriteria* a, const termCriteria* b);
bool greaterRecsP(const termCriteria* a, const termCriteria* b);
