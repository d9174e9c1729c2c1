/*
 * Installs a callback through which the application fills the favourites; the style manager is not
 * touched until the callback runs.
 */
#include "app/styles/StylesParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/styles/StyleMgrFactory.h"

namespace Refloom::Styles {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.initStyleFavorites = [](bool load) { StyleMgrFactory::shared().initFavorites(load); };
}

}  // namespace Refloom::Styles
