#include "app/styles/StyleMgrFactory.h"

#include <algorithm>
#include <memory>

#include "app/core/Application/ApplicationDefaults.h"
#include "pf/Runtime.h"
#include "pf/Value.h"

namespace {

struct SharedStyleManager {
  pf::Ref<StyleMgrFactory> factory = pf::make<StyleMgrFactory>();
};

constexpr const char* kFavoritesKey = "favoriteStyles";
constexpr const char* kDefaultStyleKey = "DefaultStyleName";

}  // namespace

StyleMgrFactory& StyleMgrFactory::shared() {
  return *pf::Runtime::current()
              .obtain<SharedStyleManager>([] { return std::make_shared<SharedStyleManager>(); })
              .factory;
}

void StyleMgrFactory::initFavorites(bool load) {
  m_favorites.clear();
  m_defaultStyle = {};
  if (!load) return;
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
  if (auto names = defaults.arrayForKey(kFavoritesKey))
    for (const pf::Value& v : *names)
      if (const std::string* s = v.ifString())
        if (auto name = pf::String::fromUtf8(*s);
            name && !name->empty() &&
            std::find(m_favorites.begin(), m_favorites.end(), *name) == m_favorites.end())
          m_favorites.push_back(*name);
  if (auto def = defaults.stringForKey(kDefaultStyleKey))
    m_defaultStyle = pf::String::fromUtf8(*def).value_or(pf::String());
  if (!m_defaultStyle.empty() &&
      std::find(m_favorites.begin(), m_favorites.end(), m_defaultStyle) == m_favorites.end())
    m_favorites.insert(m_favorites.begin(), m_defaultStyle);
}

void StyleMgrFactory::addToFavorites(const pf::String& name) {
  if (name.empty() || std::find(m_favorites.begin(), m_favorites.end(), name) != m_favorites.end())
    return;
  m_favorites.push_back(name);
  pf::Value::Array names;
  for (const pf::String& n : m_favorites)
    names.emplace_back(n.displayUtf8());
  (void)Refloom::ApplicationUserDefaults().setObject(kFavoritesKey, pf::Value(std::move(names)));
}
