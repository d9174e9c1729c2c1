#include "app/content/Window/FilterDocumentFactory.h"

#include "app/content/Window/ConnectionDocumentFactory.h"

#include <memory>
#include "app/core/Application/ApplicationDefaults.h"
#include "pf/Runtime.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"

namespace {
struct SharedFactories {
  pf::Ref<FilterDocumentFactory> filters = pf::make<FilterDocumentFactory>();
  pf::Ref<ConnectionDocumentFactory> connections = pf::make<ConnectionDocumentFactory>();
};
SharedFactories& shared() {
  return pf::Runtime::current().obtain<SharedFactories>(
      [] { return std::make_shared<SharedFactories>(); });
}
}  // namespace

FilterDocumentFactory& FilterDocumentFactory::shared() {
  return *::shared().filters;
}

ConnectionDocumentFactory& ConnectionDocumentFactory::shared() {
  return *::shared().connections;
}

void FilterDocumentFactory::insertFavoritesIntoMenu(pf::Menu& menu, long after, long before,
                                                    pf::Object* target,
                                                    const pf::Selector& action) const {
  if (after < -1 || before > menu.numberOfItems() || before <= after) return;
  for (long i = before - 1; i > after; --i)
    menu.removeItemAtIndex(i);
  long at = after + 1;
  for (const pf::String& favorite : m_favorites) {
    pf::String name = favorite;
    const std::string utf8 = name.utf8().value_or(std::string());
    if (utf8.size() > 4 && utf8.compare(utf8.size() - 4, 4, ".ozf") == 0)
      name = pf::String::fromUtf8(utf8.substr(0, utf8.size() - 4)).value_or(name);
    if (name.empty()) continue;
    pf::Ref<pf::MenuItem> item = menu.insertItemWithTitle(name, action, {}, at++);
    item->setTarget(target);
  }
}

void FilterDocumentFactory::initFavorites(bool load) {
  m_favorites.clear();
  if (!load) return;
  if (auto names = Refloom::ApplicationUserDefaults().stringArrayForKey("favoriteFilters"))
    for (const std::string& n : *names)
      if (auto name = pf::String::fromUtf8(n)) m_favorites.push_back(*name);
}
