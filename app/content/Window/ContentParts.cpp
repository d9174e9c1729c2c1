/*
 * Fills a table of callbacks through which the application core reaches the content manager
 * factory and the filter and connection document factories without naming them.
 */
#include "app/content/Window/ContentParts.h"

#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/core/Application/OZApplicationParts.h"

namespace Refloom::Content {

// Each lambda captures nothing and asks for shared() when it is called, so registering touches no
// factory; a part can be used once this function has run.
void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.contentManagersTarget = []() -> pf::Object* { return &ContentManagerFactory::shared(); };
  parts.setConnectionFolder = [](bool alert, bool on) {
    return ContentManagerFactory::shared().SetConnectionFolder_on(alert, on);
  };
  parts.setFilterFolder = [](bool alert, bool on) {
    return ContentManagerFactory::shared().SetFilterFolder_on(alert, on);
  };
  parts.setStyleFolder = [](bool alert, bool on) {
    return ContentManagerFactory::shared().SetStyleFolder_on(alert, on);
  };
  parts.initFilterFavorites = [](bool load) {
    FilterDocumentFactory::shared().initFavorites(load);
  };
  parts.initConnectionFavorites = [](bool load) {
    ConnectionDocumentFactory::shared().initFavorites(load);
  };
}

}  // namespace Refloom::Content
