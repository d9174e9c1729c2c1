#pragma once

#include <string_view>

#include "pf/Ref.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"

// Colours and fonts of the PDF annotations kept in the user defaults. A colour is stored as
// archived data (a named colour by its name, any other by its components); an array of
// numbers is read too: [w], [w, a], [r, g, b] or [r, g, b, a]. Fonts live in one dictionary,
// "OZPDFAnnotationFonts", of {"OZNoteFontName", "OZNoteFontSize"} per key.
class OZUserDefaultsExtension {
 public:
  static constexpr const char* kFontsKey = "OZPDFAnnotationFonts";
  static constexpr const char* kFontNameKey = "OZNoteFontName";
  static constexpr const char* kFontSizeKey = "OZNoteFontSize";

  static pf::Ref<pf::Color> colorForKey(pf::UserDefaults& defaults, std::string_view key);
  // A null colour removes the key.
  static void setColor(pf::UserDefaults& defaults, const pf::Ref<pf::Color>& color,
                       std::string_view key);
  static pf::Ref<pf::Font> fontForKey(pf::UserDefaults& defaults, std::string_view key);
  static void setFont(pf::UserDefaults& defaults, const pf::Font& font, std::string_view key);
};
