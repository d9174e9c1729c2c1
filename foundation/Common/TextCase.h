#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CStyledString;

// Case changes of styled text, and the headline rule that the editor's Change Case and
// the formatter's title style both follow.
namespace Ovalith::TextCase {

enum class Mapping { kUpper, kLower, kTitle };

// Full, locale-independent case mapping of a whole piece of text, with its context (final
// sigma): a character may become several (a sharp s two capitals).
std::wstring Map(std::wstring_view text, Mapping mapping);
// Maps count characters from start of a plain text in place and answers the range's new
// length; a range outside the text throws std::out_of_range and changes nothing.
std::int64_t MapText(std::wstring& text, std::int64_t start, std::int64_t count, Mapping mapping);
// The same in a styled text, whose runs follow: a character that becomes several keeps its
// run, which grows accordingly.
std::int64_t MapRange(CStyledString& text, std::int64_t start, std::int64_t count, Mapping mapping);
// One character to one by the simple mapping; a character without a mapping stays.
void SetLetterCase(std::wstring& text, std::size_t at, bool upper);

// A word's place in a text: its start and one past its last character.
struct WordSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Capitals after the first character: an acronym or a name such as "McDonald".
bool HasInnerCapital(const std::wstring& text, const WordSpan& word);

// Headline style: a word that starts or ends a clause, or that is not a minor word, gets a
// capital first letter; a minor word inside a clause a small one. What a word, a clause
// and a minor word are, and how firmly the case is set, differ by purpose: editing text
// forces the case of every word, formatting a title keeps what the author entered
// ("DNA", "iPhone").
class HeadlineRules {
 public:
  enum class Force {
    kWholeWord,   // the word is lowered, then its first character title-cased (full mapping)
    kFirstLetter  // only a first letter changes, one for one; a word that does not start with
                  // a letter or has capitals inside is kept
  };

  virtual ~HeadlineRules() = default;
  // The next word at or after position to change; false when none is left.
  virtual bool NextWord(const std::wstring& text, std::int64_t position, WordSpan& word) const = 0;
  virtual bool StartsClause(const std::wstring& text, const WordSpan& word) const = 0;
  virtual bool EndsClause(const std::wstring& text, const WordSpan& word) const = 0;
  virtual bool IsMinor(std::wstring_view word) const = 0;
  virtual Force Forcing() const = 0;
};

void HeadlineCase(CStyledString& text, const HeadlineRules& rules);

}  // namespace Ovalith::TextCase
