#pragma once

#include <optional>
#include <string>

#include "pf/String.h"
#include "pf/ui/Formatter.h"

// The file-name field of Save As: the stored name uses ":" where the user sees "/", and a
// typed ":" becomes "-".
class FileNameFormatter : public pf::Formatter {
 public:
  pf::String stringForObjectValue(const pf::Value& value) const override;
  std::optional<pf::Value> objectValueForString(const pf::String& text,
                                                std::string* error = nullptr) const override;
  // False with the text to show instead when the typed text holds ":".
  bool isPartialStringValid(const pf::String& partial, pf::String* replacement) const;
};
