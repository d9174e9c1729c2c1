#pragma once

#include <optional>
#include <string>

#include "pf/String.h"
#include "pf/Value.h"
#include "pf/ui/Formatter.h"

// Lets a field hold at most one character (a UTF-16 unit): a second one typed is refused
// with the beep, and the field keeps what it had.
class OZOneCharFieldFormatter : public pf::Formatter {
 public:
  static constexpr const char* kTooLong = "String too long.";

  // The text itself; always succeeds.
  bool getObjectValue_forString_errorDescription(pf::Value* value, const pf::String& text,
                                                 std::string* error) const;
  pf::String stringForObjectValue(const pf::Value& value) const override;
  std::optional<pf::Value> objectValueForString(const pf::String& text,
                                                std::string* error = nullptr) const override;
  bool isPartialStringValid_newEditingString_errorDescription(const pf::String& partial,
                                                              pf::String* newString,
                                                              std::string* error) const override;
};
