#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/src/query/QueryModel.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace OZ::Query {

// Decides whether one field's text meets a criterion, comparing folded text
// (see TextFold). "Is" and the ranges hold when the whole field or any one of
// its lines does; the ranges compare numbers when the value is a number and
// collate text otherwise.
class TextMatcher {
 public:
  TextMatcher(const std::wstring& value, Comparison comparison, bool matchCase, bool wholeWords);
  ~TextMatcher();
  TextMatcher(const TextMatcher&) = delete;
  TextMatcher& operator=(const TextMatcher&) = delete;

  bool matches(std::wstring_view text);
  bool matchesUtf8(std::string_view utf8);

  // A whole number or decimal, such as a year or a rating; empty otherwise.
  static std::optional<double> numberOf(std::wstring_view text);
  // The number a text begins with ("12", "2001a", " 3.5 pages"); empty when none.
  static std::optional<double> leadingNumberOf(std::wstring_view text);

 private:
  bool matchesLine(std::wstring_view folded, std::wstring_view raw);
  bool occursIn(std::wstring_view folded, bool atWordStart) const;
  bool boundaryBefore(std::wstring_view text, std::size_t at) const;
  bool boundaryAfter(std::wstring_view text, std::size_t end) const;
  bool inRange(int order) const;

  Comparison comparison_;
  bool matchCase_;
  bool wholeWords_;
  std::wstring raw_;
  std::wstring value_;  // folded
  std::optional<double> number_;
  std::unique_ptr<icu::Collator> collator_;
  std::wstring text_;  // scratch
  std::wstring fold_;  // scratch
};

}  // namespace OZ::Query
