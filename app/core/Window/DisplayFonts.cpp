/*
 * Derives the display fonts from one stored size. The font functions ask defaultFontSize at each
 * call, so a changed preference shows in the next font requested.
 */
#include "app/core/Window/DisplayFonts.h"

#include <cstdlib>
#include <string>

#include "app/core/Application/ApplicationDefaults.h"
#include "pf/ui/FontManager.h"

namespace {
constexpr double kFallbackSize = 14;
}

double defaultFontSize() {
  std::optional<std::string> text =
      Refloom::ApplicationUserDefaults().stringForKey("prefLibraryDisplayFontSize.v20");
  double size = 0;
  if (text) {
    char* end = nullptr;
    size = std::strtod(text->c_str(), &end);
    // No digits, zero, a negative, NaN or more than 1000 all end in the fallback of 14. Trailing
    // text is tolerated: "12pt" gives 12.
    if (end == text->c_str() || !(size > 0) || size > 1000) size = 0;
  }
  return size == 0 ? kFallbackSize : size;
}

pf::Ref<pf::Font> generalDisplayFont() {
  return pf::Font::fontWithName("Helvetica Neue", defaultFontSize());
}

pf::Ref<pf::Font> referenceTextFont() {
  return pf::Font::fontWithName("Helvetica Neue", defaultFontSize());
}

pf::Ref<pf::Font> libraryListFont() {
  return pf::Font::systemFontOfSize(defaultFontSize());
}

pf::Ref<pf::Font> fieldHeaderFont() {
  pf::Ref<pf::Font> font = pf::Font::fontWithName("Helvetica Neue", defaultFontSize());
  // A missing font is returned as null instead of being converted.
  return font ? pf::FontManager::shared().convertFont_toHaveTrait(font, pf::BoldFontMask) : font;
}

pf::Ref<pf::Font> fixedWidthFont() {
  return pf::Font::fontWithName("Courier New", defaultFontSize());
}
