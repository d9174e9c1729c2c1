/*
 * Turns values into number text and typed text back into values. Parsing checks the shape of the
 * text by hand before from_chars converts it, so malformed text, too many digits and a value out
 * of range give different messages. A failure returns nullopt and writes the message only if the
 * caller passed a place for it.
 */
#include "pf/ui/Formatter.h"

#include <charconv>
#include <cstdio>

#include "platform/ui/src/UiSupport.h"

namespace pf {

String NumberFormatter::stringForObjectValue(const Value& value) const {
  if (value.isInteger()) return ui_detail::fromUtf8(std::to_string(value.integerValue()));
  if (value.isReal()) {
    if (style_ == Style::None)
      return ui_detail::fromUtf8(std::to_string(static_cast<long long>(value.realValue())));
    char buf[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", value.realValue());
    return ui_detail::fromUtf8(buf);
  }
  if (value.isString()) return ui_detail::fromUtf8(value.stringValue());
  return String();
}

String NumberFormatter::localizedDecimalString(long long n) {
  std::string digits = std::to_string(n);
  const std::size_t start = digits[0] == '-' ? 1 : 0;
  // Working from the right keeps the positions still to come valid: "1234567" becomes "1234,567"
  // and then "1,234,567". Counting from start keeps a comma from following the sign, so "-123" is
  // unchanged.
  for (std::size_t i = digits.size(); i > start + 3; i -= 3)
    digits.insert(i - 3, ",");
  return ui_detail::fromUtf8(digits);
}

std::optional<Value> NumberFormatter::objectValueForString(const String& text,
                                                           std::string* error) const {
  auto fail = [&](const char* why) -> std::optional<Value> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::string s = ui_detail::utf8(text);
  std::size_t b = s.find_first_not_of(" \t");
  std::size_t e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return fail("no number");
  // At least one character is left after trimming, so s[0] can be read below.
  s = s.substr(b, e - b + 1);
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    ++i, ++digits;
  std::size_t fraction = 0;
  // Only the Decimal style accepts a point. One digit on either side is enough, so "5." and ".5"
  // pass while "." alone fails.
  if (style_ == Style::Decimal && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      ++i, ++fraction;
  }
  if (i != s.size() || digits + fraction == 0) return fail("not a number");
  // Leading zeros count as digits here, and fraction digits do not.
  if (static_cast<int>(digits) > maxIntegerDigits_) return fail("too many digits");
  if (style_ == Style::None) {
    long long v = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc()) return fail("out of range");
    return Value(v);
  }
  // from_chars keeps to the "C" conventions whatever the process locale is.
  double d = 0;
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  auto [p, ec] = std::from_chars(first, s.data() + s.size(), d);
  if (ec != std::errc() || p != s.data() + s.size()) return fail("out of range");
  return Value(d);
}

}  // namespace pf
