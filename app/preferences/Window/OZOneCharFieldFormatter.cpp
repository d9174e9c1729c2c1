/*
 * Passes a field's text to and from a string value unchanged, and holds typing to one UTF-16 unit;
 * the conversions themselves check no length.
 */
#include "app/preferences/Window/OZOneCharFieldFormatter.h"

#include "pf/ui/Application.h"

bool OZOneCharFieldFormatter::getObjectValue_forString_errorDescription(pf::Value* value,
                                                                        const pf::String& text,
                                                                        std::string*) const {
  // Text without a UTF-8 form becomes an empty string instead of an error.
  if (value) *value = pf::Value(text.utf8().value_or(""));
  return true;
}

pf::String OZOneCharFieldFormatter::stringForObjectValue(const pf::Value& value) const {
  if (const std::string* text = value.ifString())
    return pf::String::fromUtf8(*text).value_or(pf::String());
  return pf::String();
}

std::optional<pf::Value> OZOneCharFieldFormatter::objectValueForString(const pf::String& text,
                                                                       std::string* error) const {
  pf::Value value;
  (void)getObjectValue_forString_errorDescription(&value, text, error);
  return value;
}

bool OZOneCharFieldFormatter::isPartialStringValid_newEditingString_errorDescription(
    const pf::String& partial, pf::String* newString, std::string* error) const {
  // Empty text and "a" pass; "ab" fails, and so does a single emoji that takes two UTF-16 units.
  // On refusal newString is left untouched.
  if (partial.length() < 2) {
    if (newString) *newString = partial;
    return true;
  }
  if (error) *error = kTooLong;
  pf::Application::shared().beep();
  return false;
}
