#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace OZ::Format {

// One name of a name field, as the formatter reads it from a line of the field:
//   "Family, Given"  "Family, Given, Suffix"  "Given Family"  "Given Family Jr."
//   "Name of an Organization,"   (a trailing comma keeps a corporate name whole)
// Lower-case particles before a family name ("van", "de la") belong to it. Lower-case words
// after the given names ("Berg, Anneke van der") are a particle the name is not sorted by
// and that follows the given names when the family name leads ("Berg, A. van der").
struct PersonName {
  std::wstring family;
  std::wstring given;
  std::wstring suffix;
  bool corporate = false;
  std::wstring particle;  // the trailing particle of the given names

  bool operator==(const PersonName&) const = default;
  // The family name without its leading particles, for sorting.
  std::wstring SortFamily() const;
};

PersonName ParseName(std::wstring_view line);
// One name per line (CR, LF or both); empty lines are passed over.
std::vector<PersonName> ParseNames(std::wstring_view field);

}  // namespace OZ::Format
