#pragma once

#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/ui/Font.h"

namespace pf {

// Converts fonts between faces of their family. A conversion to a face the family lacks
// answers the font unchanged.
class FontManager {
 public:
  static FontManager& shared();

  // trait: BoldFontMask or ItalicFontMask adds the trait, UnboldFontMask or
  // UnitalicFontMask removes it (bits may be combined).
  Ref<Font> convertFont_toHaveTrait(const Ref<Font>& font, unsigned trait) const;
  // The inverse: BoldFontMask or ItalicFontMask removes the trait.
  Ref<Font> convertFont_toNotHaveTrait(const Ref<Font>& font, unsigned trait) const;
  Ref<Font> convertFont_toSize(const Ref<Font>& font, double size) const;
  Ref<Font> convertFont_toFamily(const Ref<Font>& font, const std::string& family) const;
  unsigned traitsOfFont(const Font& font) const { return font.traits(); }
  std::vector<std::string> availableFontFamilies() const;
};

}  // namespace pf
