#pragma once

#include <string>

#include "pf/ui/Formatter.h"

// The range fields' formatter: a number formatter that refuses, keystroke by keystroke,
// anything but an integer; an empty field stays editable.
class OZIntegerFormatter : public pf::NumberFormatter {
 public:
  bool isPartialStringValid_newEditingString_errorDescription(const pf::String& partial,
                                                              pf::String* newEditingString,
                                                              std::string* error) const override;
};
