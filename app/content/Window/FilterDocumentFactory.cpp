#include "app/content/Window/FilterDocumentFactory.h"

#include "app/content/Window/ConnectionDocumentFactory.h"

#include <memory>
#include "app/core/Application/ApplicationDefaults.h"
#include "pf/Runtime.h"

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

void FilterDocumentFactory::initFavorites(bool load) {
  m_favorites.clear();
  if (!load) return;
  if (auto names = Refloom::ApplicationUserDefaults().stringArrayForKey("favoriteFilters"))
    for (const std::string& n : *names)
      if (auto name = pf::String::fromUtf8(n)) m_favorites.push_back(*name);
}
