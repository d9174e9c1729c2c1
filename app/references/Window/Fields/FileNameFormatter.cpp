/*
 * Swaps slash and colon between a file name as shown and as stored, so a stored "a:b" reads "a/b"
 * and is turned back on input.
 */
#include "app/references/Window/Fields/FileNameFormatter.h"

#include <algorithm>

namespace {

pf::String replacedUnits(const pf::String& s, char16_t from, char16_t to) {
  std::u16string u = s.units();
  std::replace(u.begin(), u.end(), from, to);
  return pf::String(std::move(u));
}

}  // namespace

pf::String FileNameFormatter::stringForObjectValue(const pf::Value& value) const {
  // A value that is not a string shows as empty text.
  const std::string* s = value.ifString();
  return s ? replacedUnits(pf::String::literal(*s), u':', u'/') : pf::String();
}

std::optional<pf::Value> FileNameFormatter::objectValueForString(const pf::String& text,
                                                                 std::string*) const {
  return pf::Value(replacedUnits(text, u'/', u':').displayUtf8());
}

bool FileNameFormatter::isPartialStringValid(const pf::String& partial,
                                             pf::String* replacement) const {
  // A typed colon is refused, since it would be stored like a slash; "a:b" is offered as "a-b".
  if (partial.units().find(u':') == std::u16string::npos) return true;
  if (replacement) *replacement = replacedUnits(partial, u':', u'-');
  return false;
}
