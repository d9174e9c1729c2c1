/*
 * Keeps a table of named colours with the current runtime, created on first use.
 * appAppearanceChanged fills it and has to run again after a change of appearance, because
 * namedColor only looks up what was last stored.
 */
#include "app/references/Window/OZColorExtensions.h"

#include <map>
#include <memory>
#include <string>

#include "pf/Runtime.h"

namespace {

struct NamedColors {
  pf::Appearance appearance = pf::Appearance::Light;
  // std::less<> lets namedColor search with a string_view without building a std::string.
  std::map<std::string, pf::Ref<pf::Color>, std::less<>> colors;
};

NamedColors& table() {
  return pf::Runtime::current().obtain<NamedColors>([] { return std::make_shared<NamedColors>(); });
}

}  // namespace

pf::Appearance OZColorExtensions::currentAppearance() {
  return table().appearance;
}

void OZColorExtensions::appAppearanceChanged() {
  NamedColors& t = table();
  const bool dark = t.appearance == pf::Appearance::Dark;
  t.colors["OZDividerLineColor"] = dark ? pf::Color::white(0.25) : pf::Color::white(0.8);
  t.colors["OZSideBarBackgroundColor"] = dark ? pf::Color::white(0.15) : pf::Color::white(0.93);
  t.colors["OZGroupTextColor"] = dark ? pf::Color::white(0.9) : pf::Color::white(0.1);
  t.colors["OZGroupBackgroundColor"] = dark ? pf::Color::white(0.2) : pf::Color::white(0.97);
}

pf::Ref<pf::Color> OZColorExtensions::namedColor(std::string_view name) {
  NamedColors& t = table();
  auto it = t.colors.find(name);
  return it == t.colors.end() ? nullptr : it->second;
}
