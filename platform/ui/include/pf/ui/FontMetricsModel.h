#pragma once

#include "pf/String.h"

namespace pf {

class Font;

// Font measurements. The default model makes layout the same everywhere: each character
// advances half the point size (combining marks and format characters nothing), the
// ascender is 0.75, the descender -0.25 and the leading 0.25 of the size, so a 12-point
// line is 15 points. Tests may install another; a renderer installs real metrics.
class FontMetricsModel {
 public:
  virtual ~FontMetricsModel() = default;
  virtual double ascender(const Font& f) const;
  virtual double descender(const Font& f) const;
  virtual double leading(const Font& f) const;
  virtual double advance(const Font& f, char32_t c) const;

  // The height of a line of text in the font: ascender, descender and leading here; a
  // renderer answers the height its own layout gives a line, so that text laid out by the
  // model is drawn in the room the model gave it.
  virtual double lineHeight(const Font& f) const { return ascender(f) - descender(f) + leading(f); }
  // The sum of the advances of the string's characters (a surrogate pair is one).
  double width(const Font& f, const String& s) const;
};

}  // namespace pf
