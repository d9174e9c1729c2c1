/*
 * Provides named colours from a fixed table and custom ones from components, each with a light and
 * a dark form. Named colours are created on first request and then shared through a table kept by
 * the current Runtime. Custom colours are new, unnamed objects on each call, and their components
 * are forced into 0 to 1.
 */
#include "pf/ui/Color.h"

#include <algorithm>
#include <map>
#include <memory>

#include "pf/Runtime.h"

namespace pf {

namespace {

// For entries with system false, light and dark hold equal components.
struct Entry {
  const char* name;
  Color::Components light;
  Color::Components dark;
  bool system;
};

// The fixed table of named colours; system colours have a dark form.
const Entry kColors[] = {
    {"blackColor", {0, 0, 0, 1}, {0, 0, 0, 1}, false},
    {"whiteColor", {1, 1, 1, 1}, {1, 1, 1, 1}, false},
    {"clearColor", {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    {"grayColor", {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}, false},
    {"lightGrayColor", {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}, {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}, false},
    {"darkGrayColor", {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}, {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}, false},
    {"redColor", {1, 0, 0, 1}, {1, 0, 0, 1}, false},
    {"greenColor", {0, 1, 0, 1}, {0, 1, 0, 1}, false},
    {"blueColor", {0, 0, 1, 1}, {0, 0, 1, 1}, false},
    {"yellowColor", {1, 1, 0, 1}, {1, 1, 0, 1}, false},
    {"orangeColor", {1, 0.5, 0, 1}, {1, 0.5, 0, 1}, false},
    {"purpleColor", {0.5, 0, 0.5, 1}, {0.5, 0, 0.5, 1}, false},
    {"brownColor", {0.6, 0.4, 0.2, 1}, {0.6, 0.4, 0.2, 1}, false},
    {"cyanColor", {0, 1, 1, 1}, {0, 1, 1, 1}, false},
    {"magentaColor", {1, 0, 1, 1}, {1, 0, 1, 1}, false},
    {"textColor", {0, 0, 0, 1}, {1, 1, 1, 0.85}, true},
    {"textBackgroundColor", {1, 1, 1, 1}, {0.12, 0.12, 0.12, 1}, true},
    {"controlTextColor", {0, 0, 0, 0.85}, {1, 1, 1, 0.85}, true},
    {"disabledControlTextColor", {0, 0, 0, 0.25}, {1, 1, 1, 0.25}, true},
    {"labelColor", {0, 0, 0, 0.85}, {1, 1, 1, 0.85}, true},
    {"secondaryLabelColor", {0, 0, 0, 0.5}, {1, 1, 1, 0.55}, true},
    {"linkColor", {0, 0.41, 0.85, 1}, {0.2, 0.55, 1, 1}, true},
    {"selectedTextColor", {0, 0, 0, 1}, {1, 1, 1, 1}, true},
    {"selectedTextBackgroundColor", {0.7, 0.84, 1, 1}, {0.25, 0.4, 0.6, 1}, true},
    {"windowBackgroundColor", {0.93, 0.93, 0.93, 1}, {0.2, 0.2, 0.2, 1}, true},
    {"unemphasizedSelectedContentBackgroundColor",
     {0.863, 0.863, 0.863, 1},
     {0.275, 0.275, 0.275, 1},
     true},
};

// Belongs to the Runtime, so repeated lookups in one Runtime return the same object. The
// transparent std::less<> allows searching by string_view without building a string.
struct ColorTable {
  std::map<std::string, Ref<Color>, std::less<>> colors;
};

// NaN is the one value unequal to itself; it becomes 0 here, since std::clamp would let it
// through.
double clamp(double v) {
  return v != v ? 0 : std::clamp(v, 0.0, 1.0);
}

}  // namespace

Color::Color(std::string name, Components light, Components dark, bool system)
    : name_(std::move(name)), light_(light), dark_(dark), system_(system) {}

// Scans kColors only when the name is not cached yet. An unknown name returns an empty Ref and is
// not remembered, so callers must check the result.
Ref<Color> Color::named(std::string_view name) {
  auto& table =
      Runtime::current().obtain<ColorTable>([] { return std::make_shared<ColorTable>(); });
  if (auto it = table.colors.find(name); it != table.colors.end()) return it->second;
  for (const Entry& e : kColors) {
    if (name != e.name) continue;
    auto c = make<Color>(e.name, e.light, e.dark, e.system);
    table.colors.emplace(e.name, c);
    return c;
  }
  return {};
}

// The same components serve as light and dark, so the colour looks alike in both.
Ref<Color> Color::rgb(double red, double green, double blue, double alpha) {
  Components c{clamp(red), clamp(green), clamp(blue), clamp(alpha)};
  return make<Color>(std::string(), c, c, false);
}

// Sets the alpha of both forms but keeps their separate colours: textColor with 0.5 is
// half-transparent black in light and half-transparent white in dark, replacing the 0.85 there.
// The result has no name and is not marked as a system colour.
Ref<Color> Color::withAlphaComponent(double alpha) const {
  Components l = light_, d = dark_;
  l.alpha = d.alpha = clamp(alpha);
  return make<Color>(std::string(), l, d, false);
}

}  // namespace pf
