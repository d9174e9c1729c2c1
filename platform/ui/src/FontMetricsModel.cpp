/*
 * Estimates metrics as fixed fractions of the point size, without looking at the family or traits.
 * At 12 points the ascender is 9, the descender -3, the leading 3 and an ordinary character 6
 * wide.
 */
#include "pf/ui/FontMetricsModel.h"

#include <unicode/uchar.h>

#include "pf/Utf16.h"
#include "pf/ui/Font.h"

namespace pf {

double FontMetricsModel::ascender(const Font& f) const {
  return 0.75 * f.pointSize();
}

double FontMetricsModel::descender(const Font& f) const {
  return -0.25 * f.pointSize();
}

double FontMetricsModel::leading(const Font& f) const {
  return 0.25 * f.pointSize();
}

double FontMetricsModel::advance(const Font& f, char32_t c) const {
  switch (u_charType(static_cast<UChar32>(c))) {
    // Combining marks and format characters take no room, so "e" followed by U+0301 is as wide as
    // "e".
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return 0;
    default:
      return 0.5 * f.pointSize();
  }
}

double FontMetricsModel::width(const Font& f, const String& s) const {
  const std::u16string& u = s.units();
  double w = 0;
  for (std::size_t i = 0; i < u.size();) {
    // Decoding by code point gives a surrogate pair one advance instead of two; d.length moves
    // past both units.
    const DecodedCharacter d = decodeUtf16(u, i);
    w += advance(f, d.c);  // an unpaired surrogate as the U+FFFD drawn for it
    i += d.length;
  }
  return w;
}

}  // namespace pf
