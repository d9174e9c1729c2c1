#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pf/Value.h"

namespace pf {

// XML property lists in UTF-8: dict, array, string, integer, real, true and
// false, data (base64) and date (ISO 8601, UTC, whole seconds). The reader
// expands only the predefined entities and character references and never
// loads anything from outside the text.
class PlistCodec {
 public:
  // The value held by the text, or nullopt with the reason in *error (which
  // names the line) when the text is not a property list this reader accepts.
  [[nodiscard]] static std::optional<Value> decode(std::string_view xml,
                                                   std::string* error = nullptr);

  // The text of a property list holding value, or nullopt with the reason in
  // *error when the value cannot be written: null, an object reference, text
  // that is not UTF-8 or holds characters XML cannot carry, a date outside the
  // years 1 to 9999.
  [[nodiscard]] static std::optional<std::string> encode(const Value& value,
                                                         std::string* error = nullptr);
};

}  // namespace pf
