#include "StylesParts.h"

#include "Application/OZApplicationParts.h"
#include "StyleMgrFactory.h"

namespace Refloom::Styles {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.initStyleFavorites = [](bool load) { StyleMgrFactory::shared().initFavorites(load); };
}

}  // namespace Refloom::Styles
