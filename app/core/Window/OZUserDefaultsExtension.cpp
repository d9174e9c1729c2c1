/*
 * Converts colours and fonts to and from the values the user defaults can hold. A colour is
 * written by archivedColor as tagged text bytes and read back by unarchivedColor, so the two must
 * agree on the tags and on the order of the components. Fonts share one dictionary entry, which
 * setFont reads, changes and writes back whole. Missing entries and values of an unsuitable kind
 * read as null.
 */
#include "app/core/Window/OZUserDefaultsExtension.h"

#include <cstdio>
#include <string>

namespace {

// Our archive of a colour: "name:<name>" or "rgba:<r> <g> <b> <a>".
pf::Value::Data archivedColor(const pf::Color& c) {
  std::string text;
  if (!c.name().empty()) {
    text = "name:" + c.name();
  } else {
    pf::Color::Components k = c.components();
    char buf[128];
    // Seventeen significant digits bring a double back exactly. Each number takes at most 24
    // characters, so the longest text is 5 + 4 * 24 + 3 = 104 characters and fits the buffer.
    std::snprintf(buf, sizeof buf, "rgba:%.17g %.17g %.17g %.17g", k.red, k.green, k.blue, k.alpha);
    text = buf;
  }
  return pf::Value::Data(text.begin(), text.end());
}

pf::Ref<pf::Color> unarchivedColor(const pf::Value::Data& data) {
  std::string text(data.begin(), data.end());
  // The tag is five characters long, which is why both branches skip 5. All four components must
  // parse; otherwise the result is null.
  if (text.rfind("name:", 0) == 0) return pf::Color::named(text.substr(5));
  double r, g, b, a;
  if (text.rfind("rgba:", 0) == 0 &&
      std::sscanf(text.c_str() + 5, "%lf %lf %lf %lf", &r, &g, &b, &a) == 4)
    return pf::Color::rgb(r, g, b, a);
  return nullptr;
}

}  // namespace

pf::Ref<pf::Color> OZUserDefaultsExtension::colorForKey(pf::UserDefaults& defaults,
                                                        std::string_view key) {
  std::optional<pf::Value> v = defaults.objectForKey(key);
  if (!v) return nullptr;
  if (v->isData()) return unarchivedColor(v->dataValue());
  if (!v->isArray()) return nullptr;
  std::vector<double> n;
  for (const pf::Value& e : v->arrayValue())
    n.push_back(e.realValue());
  // The count alone picks the colour model: {0.5} is a grey, {0.5, 0.2} a grey with alpha 0.2.
  // From the fifth number on, entries are ignored.
  switch (n.size()) {
    case 0:
      return nullptr;
    case 1:
      return pf::Color::white(n[0]);
    case 2:
      return pf::Color::white(n[0], n[1]);
    case 3:
      return pf::Color::rgb(n[0], n[1], n[2]);
    default:
      return pf::Color::rgb(n[0], n[1], n[2], n[3]);
  }
}

void OZUserDefaultsExtension::setColor(pf::UserDefaults& defaults, const pf::Ref<pf::Color>& color,
                                       std::string_view key) {
  if (!color) {
    defaults.removeObjectForKey(key);
    return;
  }
  (void)defaults.setObject(key, pf::Value(archivedColor(*color)));
}

pf::Ref<pf::Font> OZUserDefaultsExtension::fontForKey(pf::UserDefaults& defaults,
                                                      std::string_view key) {
  std::optional<pf::Value::Dictionary> fonts = defaults.dictionaryForKey(kFontsKey);
  if (!fonts) return nullptr;
  auto it = fonts->find(std::string(key));
  if (it == fonts->end()) return nullptr;
  const pf::Value* name = it->second.find(kFontNameKey);
  const pf::Value* size = it->second.find(kFontSizeKey);
  if (!name || !name->isString()) return nullptr;
  // A missing size is passed on as 0, while a missing name has already ended in null.
  return pf::Font::fontWithName(name->stringValue(), size ? size->realValue() : 0);
}

void OZUserDefaultsExtension::setFont(pf::UserDefaults& defaults, const pf::Font& font,
                                      std::string_view key) {
  // Starting from the stored dictionary keeps the fonts of the other keys; an empty one serves for
  // the first font saved.
  pf::Value::Dictionary fonts =
      defaults.dictionaryForKey(kFontsKey).value_or(pf::Value::Dictionary{});
  fonts[std::string(key)] = pf::Value::dictionary(
      {{kFontNameKey, pf::Value(font.fontName())}, {kFontSizeKey, pf::Value(font.pointSize())}});
  (void)defaults.setObject(kFontsKey, pf::Value(fonts));
}
