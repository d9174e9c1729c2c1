#pragma once

#include <string>
#include <string_view>

#include "pf/Object.h"
#include "pf/Ref.h"

namespace pf {

enum class Appearance { Light, Dark };

// A colour. Named colours (the catalogue's, the system's) are one object per name in a
// runtime, so identity tells them apart; a system colour resolves per appearance.
class Color : public Object {
 public:
  struct Components {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Components&) const = default;
  };

  // The named colour ("blackColor", "textColor", ...), or null for an unknown name.
  static Ref<Color> named(std::string_view name);
  // A new unnamed colour (components clamped to 0..1).
  static Ref<Color> rgb(double red, double green, double blue, double alpha = 1);
  static Ref<Color> white(double white, double alpha = 1) {
    return rgb(white, white, white, alpha);
  }

  static Ref<Color> blackColor() { return named("blackColor"); }
  static Ref<Color> whiteColor() { return named("whiteColor"); }
  static Ref<Color> clearColor() { return named("clearColor"); }
  static Ref<Color> redColor() { return named("redColor"); }
  static Ref<Color> blueColor() { return named("blueColor"); }
  // The standard colour of text, and of the background behind it.
  static Ref<Color> textColor() { return named("textColor"); }
  static Ref<Color> textBackgroundColor() { return named("textBackgroundColor"); }
  static Ref<Color> controlTextColor() { return named("controlTextColor"); }
  static Ref<Color> disabledControlTextColor() { return named("disabledControlTextColor"); }
  static Ref<Color> linkColor() { return named("linkColor"); }

  Color(std::string name, Components light, Components dark, bool system);

  // Empty for an unnamed colour.
  const std::string& name() const { return name_; }
  bool isSystemColor() const { return system_; }
  Components components(Appearance appearance = Appearance::Light) const {
    return appearance == Appearance::Dark ? dark_ : light_;
  }
  double redComponent() const { return light_.red; }
  double greenComponent() const { return light_.green; }
  double blueComponent() const { return light_.blue; }
  double alphaComponent() const { return light_.alpha; }
  // A new unnamed colour with another alpha.
  Ref<Color> withAlphaComponent(double alpha) const;

 private:
  std::string name_;
  Components light_;
  Components dark_;
  bool system_;
};

}  // namespace pf
