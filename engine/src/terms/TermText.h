#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/FieldIds.h"

namespace OZ::Terms {

// The longest term a list keeps: what a completion can carry.
inline constexpr std::size_t kMaxTermLength = 255;

// The delimiter bits of a list: comma, semicolon, slash, backslash, hyphen, period.
inline constexpr std::int32_t kDelimiterBitsMask = 0x3F;
// A new list's: semicolon and backslash.
inline constexpr std::int32_t kNewListDelimiterBits = 0x02 | 0x08;

// The form lists order and look terms up by: lower case, Latin letters without
// their accents, as UTF-8 bytes (so that a byte range is a prefix range).
std::string foldKey(std::wstring_view text);
// Whether `text` begins with `prefix` in that form.
bool foldedStartsWith(std::wstring_view text, std::wstring_view prefix);

// A term within a field's text: [start, start + length) with no white space at
// either end, followed by `trailing` white-space characters before the next
// delimiter, line break or the end.
struct TermSpan {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t trailing = 0;
  std::size_t end() const { return start + length; }
  std::size_t segmentEnd() const { return start + length + trailing; }
};

// How a field's text divides into terms: at line breaks always, and at the
// delimiter characters unless the list takes whole lines (names, journals).
struct Splitting {
  bool wholeLines = false;
  std::wstring delimiters;
};

Splitting splittingFor(int kind, bool authorList, std::int32_t delimBits,
                       std::wstring_view customDelimiters);
std::vector<TermSpan> splitTerms(std::wstring_view text, const Splitting& splitting);

// A term a list can hold: not blank, no line break, not too long.
bool isValidTerm(std::wstring_view text);
std::wstring trimmedTerm(std::wstring_view text);

// Fields that hold one person's name a line.
bool isNameField(Store::FieldId field);

}  // namespace OZ::Terms
