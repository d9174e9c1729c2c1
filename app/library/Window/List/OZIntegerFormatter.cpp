/*
 * Lets an edit stand only if the text is empty or parses as a number with no blank anywhere in it,
 * so " 12" is refused although the parser would take it.
 */
#include "app/library/Window/List/OZIntegerFormatter.h"

#include <algorithm>

bool OZIntegerFormatter::isPartialStringValid_newEditingString_errorDescription(
    const pf::String& partial, pf::String*, std::string*) const {
  const std::u16string& units = partial.units();
  if (units.empty()) return true;
  // The number parser allows surrounding blanks; the field does not.
  const bool blank = std::any_of(units.begin(), units.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
           c == 0x00A0 || c == 0x2028 || c == 0x2029;
  });
  return !blank && numberFromString(partial).has_value();
}
