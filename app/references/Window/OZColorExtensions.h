#pragma once

#include <string_view>

#include "pf/Ref.h"
#include "pf/ui/Color.h"

// The application's named colours (dividing lines, side bar, group text and
// backgrounds), computed for the current appearance.
class OZColorExtensions {
 public:
  // Recomputes them; the window layer has one appearance until a renderer gives more.
  static void appAppearanceChanged();
  // "OZDividerLineColor", "OZSideBarBackgroundColor", "OZGroupTextColor",
  // "OZGroupBackgroundColor"; null for another name or before the first computation.
  static pf::Ref<pf::Color> namedColor(std::string_view name);
  static pf::Appearance currentAppearance();
};
