/*
 * Converts fonts by working out the wanted family, size or traits and asking FontCatalog for that
 * combination. A conversion that the catalogue cannot satisfy returns the font it was given, and a
 * null font comes back as null, so callers see a failed conversion only as an unchanged font.
 */
#include "pf/ui/FontManager.h"

#include "pf/ui/FontCatalog.h"

namespace pf {

namespace {

// Removal is applied last, so a bit present in both masks ends up cleared.
unsigned applyTraits(unsigned traits, unsigned add, unsigned remove) {
  return (traits | add) & ~remove;
}

}  // namespace

FontManager& FontManager::shared() {
  static FontManager manager;  // stateless: the catalogue is the runtime's
  return manager;
}

// The "un" masks count as traits to gain by clearing a bit: a bold italic font converted with
// UnboldFontMask becomes italic.
Ref<Font> FontManager::convertFont_toHaveTrait(const Ref<Font>& font, unsigned trait) const {
  if (!font) return font;
  unsigned add = trait & (BoldFontMask | ItalicFontMask);
  unsigned remove = ((trait & UnboldFontMask) ? BoldFontMask : 0u) |
                    ((trait & UnitalicFontMask) ? ItalicFontMask : 0u);
  unsigned wanted = applyTraits(font->traits(), add, remove);
  if (wanted == font->traits()) return font;
  Ref<Font> f = FontCatalog::shared().font(font->familyName(), font->pointSize(), wanted);
  return f ? f : font;
}

// The mirror of the method above: not having UnboldFontMask means becoming bold.
Ref<Font> FontManager::convertFont_toNotHaveTrait(const Ref<Font>& font, unsigned trait) const {
  if (!font) return font;
  unsigned remove = trait & (BoldFontMask | ItalicFontMask);
  unsigned add = ((trait & UnboldFontMask) ? BoldFontMask : 0u) |
                 ((trait & UnitalicFontMask) ? ItalicFontMask : 0u);
  unsigned wanted = applyTraits(font->traits(), add, remove);
  if (wanted == font->traits()) return font;
  Ref<Font> f = FontCatalog::shared().font(font->familyName(), font->pointSize(), wanted);
  return f ? f : font;
}

// A size of zero or less comes back as the catalogue's default of 12.
Ref<Font> FontManager::convertFont_toSize(const Ref<Font>& font, double size) const {
  if (!font) return font;
  Ref<Font> f = FontCatalog::shared().font(font->familyName(), size, font->traits());
  return f ? f : font;
}

// The present traits must exist in the new family: an italic font stays as it is when asked for
// "Symbol", which starts with a regular face only.
Ref<Font> FontManager::convertFont_toFamily(const Ref<Font>& font,
                                            const std::string& family) const {
  if (!font) return font;
  Ref<Font> f = FontCatalog::shared().font(family, font->pointSize(), font->traits());
  return f ? f : font;
}

std::vector<std::string> FontManager::availableFontFamilies() const {
  return FontCatalog::shared().availableFontFamilies();
}

}  // namespace pf
