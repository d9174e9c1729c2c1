#pragma once

#include <optional>
#include <string>

#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Value.h"

namespace pf {

// Turns a control's value into text and back.
class Formatter : public Object {
 public:
  virtual String stringForObjectValue(const Value& value) const = 0;
  // The value of text, or nullopt with the reason in *error when the text holds none.
  virtual std::optional<Value> objectValueForString(const String& text,
                                                    std::string* error = nullptr) const = 0;
  // Whether a field may hold the text typed so far; a refused keystroke leaves the field
  // as it was. A replacement for the text may go into *newEditingString, a reason into
  // *error.
  virtual bool isPartialStringValid_newEditingString_errorDescription(const String&, String*,
                                                                      std::string*) const {
    return true;
  }
};

// Numbers in the "C" conventions: an optional sign and digits, and with the decimal style a
// fraction after a full stop. Surrounding spaces are allowed; nothing else is.
class NumberFormatter : public Formatter {
 public:
  enum class Style { None, Decimal };

  Style numberStyle() const { return style_; }
  void setNumberStyle(Style s) { style_ = s; }
  // Digits allowed before the decimal point (the default takes any number).
  int maximumIntegerDigits() const { return maxIntegerDigits_; }
  void setMaximumIntegerDigits(int n) { maxIntegerDigits_ = n; }

  String stringForObjectValue(const Value& value) const override;
  std::optional<Value> objectValueForString(const String& text,
                                            std::string* error = nullptr) const override;
  // An integer in the localized decimal style: English groups of three with commas.
  static String localizedDecimalString(long long n);
  // The number in text (an integer for the plain style), or nothing.
  std::optional<Value> numberFromString(const String& text) const {
    return objectValueForString(text);
  }

 private:
  Style style_ = Style::None;
  int maxIntegerDigits_ = 309;
};

}  // namespace pf
