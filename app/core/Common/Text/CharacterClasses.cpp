/*
 * Classifies single characters for word and sentence scanning, by fixed code points for quotes and
 * by ICU general category for the rest. The classes overlap: U+0027 is an opening quote, a closing
 * quote and a contractor.
 */
#include "app/core/Common/Text/CharacterClasses.h"

#include <unicode/uchar.h>

#include "pf/Unicode.h"

namespace Ovalith {

bool IsOpenQuote(wchar_t c) {
  return c == 0x22 || c == 0x27 || c == 0x2018 || c == 0x201C;
}

bool IsCloseQuote(wchar_t c) {
  return c == 0x22 || c == 0x27 || c == 0x2019 || c == 0x201D;
}

bool IsContractor(wchar_t c) {
  return c == 0x2019 || c == 0x27;
}

bool IsWhite(wchar_t c) {
  // Tab and line feed are control characters, not space separators, so they are not white here.
  return pf::isUnicodeScalar(static_cast<std::uint32_t>(c)) &&
         u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool IsLetter(const wchar_t* text, std::int64_t index) {
  const wchar_t c = text[index];
  // Tested first because its category, space separator, would otherwise end in the default case.
  if (c == 0x00A0) return true;
  if (!pf::isUnicodeScalar(static_cast<std::uint32_t>(c))) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace Ovalith
