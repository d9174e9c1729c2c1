#pragma once

#include <string>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

namespace pf {

// Font traits, with the font manager's numbers.
enum FontTraitMask : unsigned {
  ItalicFontMask = 1,
  BoldFontMask = 2,
  UnboldFontMask = 4,
  UnitalicFontMask = 0x1000000,
};

// A face of a family at a size. Fonts come from the FontCatalog, one object per (family,
// size, traits) in a runtime, so equal fonts are the same object.
class Font : public Object {
 public:
  // The font of a family or face name ("Helvetica Neue", "Lucida Grande Bold") at a size
  // (0: the default 12 points); null when the catalogue has no such font.
  static Ref<Font> fontWithName(std::string_view name, double size);
  static Ref<Font> systemFontOfSize(double size);
  static Ref<Font> boldSystemFontOfSize(double size);
  static Ref<Font> userFontOfSize(double size);
  static Ref<Font> userFixedPitchFontOfSize(double size);
  static double systemFontSize() { return 13; }

  Font(std::string family, double pointSize, unsigned traits);

  const std::string& familyName() const { return family_; }
  // The face's name: the family and its style ("Helvetica Neue Bold Italic").
  std::string fontName() const;
  std::string displayName() const { return fontName(); }
  double pointSize() const { return size_; }
  // ItalicFontMask and BoldFontMask bits.
  unsigned traits() const { return traits_; }
  bool isBold() const { return traits_ & BoldFontMask; }
  bool isItalic() const { return traits_ & ItalicFontMask; }

  // Metrics from the runtime's metrics model.
  double ascender() const;
  double descender() const;
  double leading() const;
  double defaultLineHeight() const;
  double widthOfString(const String& s) const;

 private:
  std::string family_;
  double size_;
  unsigned traits_;
};

}  // namespace pf
