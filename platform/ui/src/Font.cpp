/*
 * A font is a small record of family, point size and bold or italic bits. The class-level getters
 * pass their request to the current runtime's FontCatalog and hand back what it finds, which is an
 * empty reference when the family lacks the face. Measurements are not kept in the font: each call
 * asks the metrics model the catalogue holds at that moment.
 */
#include "pf/ui/Font.h"

#include "pf/ui/FontCatalog.h"

namespace pf {

// Bits other than bold and italic are dropped here, so traits() compares cleanly with the masked
// values FontManager computes.
Font::Font(std::string family, double pointSize, unsigned traits)
    : family_(std::move(family)),
      size_(pointSize),
      traits_(traits & (BoldFontMask | ItalicFontMask)) {}

Ref<Font> Font::fontWithName(std::string_view name, double size) {
  return FontCatalog::shared().fontWithName(name, size);
}

Ref<Font> Font::systemFontOfSize(double size) {
  return FontCatalog::shared().font(FontCatalog::SystemFamily, size, 0);
}

Ref<Font> Font::boldSystemFontOfSize(double size) {
  return FontCatalog::shared().font(FontCatalog::SystemFamily, size, BoldFontMask);
}

Ref<Font> Font::userFontOfSize(double size) {
  return FontCatalog::shared().font(FontCatalog::UserFamily, size, 0);
}

Ref<Font> Font::userFixedPitchFontOfSize(double size) {
  return FontCatalog::shared().font(FontCatalog::UserFixedPitchFamily, size, 0);
}

// Bold comes before Italic, the order FontCatalog::fontWithName can take apart again: Arial with
// both bits gives "Arial Bold Italic".
std::string Font::fontName() const {
  std::string name = family_;
  if (traits_ & BoldFontMask) name += " Bold";
  if (traits_ & ItalicFontMask) name += " Italic";
  return name;
}

double Font::ascender() const {
  return FontCatalog::shared().metrics().ascender(*this);
}

double Font::descender() const {
  return FontCatalog::shared().metrics().descender(*this);
}

double Font::leading() const {
  return FontCatalog::shared().metrics().leading(*this);
}

double Font::defaultLineHeight() const {
  return FontCatalog::shared().metrics().lineHeight(*this);
}

double Font::widthOfString(const String& s) const {
  return FontCatalog::shared().metrics().width(*this, s);
}

}  // namespace pf
