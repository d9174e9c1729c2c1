/*
 * Tests field texts against one criterion. The constructor folds the value once and, for a range,
 * settles whether numbers or collation will decide. matches() then folds each text the same way
 * and picks the test: substring searches look at the whole field, while "Is" and the ranges go
 * through matchesLine(). Since matches() writes to scratch members, a matcher serves one thread at
 * a time.
 */
#include "engine/src/query/TextMatcher.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <cwctype>
#include <optional>

#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/query/TextFold.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/Collation.h"

namespace OZ::Query {

namespace {

std::wstring_view trim(std::wstring_view text) {
  while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
    text.remove_suffix(1);
  return text;
}

}  // namespace

TextMatcher::TextMatcher(const std::wstring& value, Comparison comparison, bool matchCase,
                         bool wholeWords)
    : comparison_(comparison), matchCase_(matchCase), wholeWords_(wholeWords), raw_(value) {
  TextFold::foldInto(value, matchCase, value_);
  if (isRange(comparison)) {
    number_ = numberOf(value);
    if (!number_) {
      pf::CollationOptions options;
      // Primary strength ignores case and accents, tertiary tells both apart. With numeric set,
      // "vol 2" sorts before "vol 10".
      options.strength = matchCase ? icu::Collator::TERTIARY : icu::Collator::PRIMARY;
      options.numeric = true;
      collator_ = pf::makeCollator(icu::Locale(SortKeyMaker::userLocale().c_str()), options);
    }
  }
}

TextMatcher::~TextMatcher() = default;

// The character check keeps out forms strtod would accept, such as "1e5" or "inf". A sign in the
// middle passes it, but then strtod stops early, so "1-2" is no number.
std::optional<double> TextMatcher::numberOf(std::wstring_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::string ascii;
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+')) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  if (end == ascii.c_str() || *end != '\0') return std::nullopt;
  return value;
}

// A sign counts only in first place, so "1990-1995" gives 1990. A lone "-" or "." has no digits
// for strtod and gives nothing.
std::optional<double> TextMatcher::leadingNumberOf(std::wstring_view text) {
  text = trim(text);
  std::string ascii;
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || c == L'.' || (ascii.empty() && (c == L'-' || c == L'+'))))
      break;
    ascii += static_cast<char>(c);
  }
  if (ascii.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  if (end == ascii.c_str()) return std::nullopt;
  return value;
}

// The character before matters only when the value itself starts with a word character; a value
// starting with punctuation may follow anything.
bool TextMatcher::boundaryBefore(std::wstring_view text, std::size_t at) const {
  if (at == 0 || value_.empty() || !TextFold::isWordChar(value_.front())) return true;
  return !TextFold::isWordChar(text[at - 1]);
}

bool TextMatcher::boundaryAfter(std::wstring_view text, std::size_t end) const {
  if (end >= text.size() || value_.empty() || !TextFold::isWordChar(value_.back())) return true;
  return !TextFold::isWordChar(text[end]);
}

// The search moves on by one character, not by the value's length, because a refused occurrence
// may overlap a good one: for whole words, "a a" in "ba a a" fails at 1 and holds at 3.
bool TextMatcher::occursIn(std::wstring_view folded, bool atWordStart) const {
  for (std::size_t at = folded.find(value_); at != std::wstring_view::npos;
       at = folded.find(value_, at + 1)) {
    if ((atWordStart || wholeWords_) && !boundaryBefore(folded, at)) continue;
    if (wholeWords_ && !boundaryAfter(folded, at + value_.size())) continue;
    return true;
  }
  return false;
}

// `order` is negative when the field's text comes before the value, positive when it comes after.
bool TextMatcher::inRange(int order) const {
  switch (comparison_) {
    case Comparison::Less:
      return order < 0;
    case Comparison::LessOrEqual:
      return order <= 0;
    case Comparison::Greater:
      return order > 0;
    case Comparison::GreaterOrEqual:
      return order >= 0;
    default:
      return false;
  }
}

bool TextMatcher::matchesLine(std::wstring_view folded, std::wstring_view raw) {
  if (comparison_ == Comparison::Is) return folded == value_;
  // A line without a leading number meets no numeric range. With the value "2000" and Greater,
  // "2001a" is read as 2001, giving order 1 and a match.
  if (number_) {
    auto number = leadingNumberOf(raw);
    if (!number) return false;
    return inRange(*number < *number_ ? -1 : (*number > *number_ ? 1 : 0));
  }
  // Blank lines are left out, or an empty field would sort before the value and meet every "less
  // than".
  if (!collator_ || trim(raw).empty()) return false;
  // Both sides go in unfolded, as the collator's strength already decides whether case counts.
  const std::optional<int> r = pf::collate(*collator_, raw, raw_);
  return r && inRange(*r);
}

bool TextMatcher::matches(std::wstring_view text) {
  // An empty value would be found in every text, so the substring tests refuse it; "Is" keeps it,
  // to match an empty field.
  if (value_.empty() && comparison_ != Comparison::Is && !isRange(comparison_)) return false;
  TextFold::foldInto(text, matchCase_, fold_);
  const std::wstring_view folded(fold_);
  switch (comparison_) {
    case Comparison::Contains:
      return occursIn(folded, false);
    case Comparison::WordBegins:
      return occursIn(folded, true);
    case Comparison::FieldBegins:
      return folded.substr(0, value_.size()) == value_ &&
             (!wholeWords_ || boundaryAfter(folded, value_.size()));
    case Comparison::FieldEnds:
      // The size is checked first, as the subtraction would wrap around for a text shorter than
      // the value.
      return folded.size() >= value_.size() &&
             folded.substr(folded.size() - value_.size()) == value_ &&
             (!wholeWords_ || boundaryBefore(folded, folded.size() - value_.size()));
    default:
      break;
  }
  // "Is" and the ranges: the whole field, or any of its lines.
  if (matchesLine(folded, text)) return true;
  if (folded.find_first_of(L"\r\n") == std::wstring_view::npos) return false;
  // Folding can change a line's length, so each text keeps its own position. The lines still pair
  // up, because line breaks fold to themselves.
  std::size_t start = 0;
  std::size_t rawStart = 0;
  const std::wstring_view raw(text);
  // With `<=`, the empty piece after a final line break is tested too: "a\n" gives "a" and then
  // "".
  while (start <= folded.size()) {
    std::size_t end = folded.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) end = folded.size();
    std::size_t rawEnd = raw.find_first_of(L"\r\n", rawStart);
    if (rawEnd == std::wstring_view::npos) rawEnd = raw.size();
    if (matchesLine(folded.substr(start, end - start), raw.substr(rawStart, rawEnd - rawStart)))
      return true;
    start = end + 1;
    rawStart = rawEnd + 1;
  }
  return false;
}

bool TextMatcher::matchesUtf8(std::string_view utf8) {
  // Kept apart from fold_, which matches() overwrites while it still reads this text.
  text_ = Store::TextCodec::toWide(utf8);
  return matches(text_);
}

}  // namespace OZ::Query
