#include "Window/PreferencesParts.h"

#include "Application/OZApplicationParts.h"
#include "Window/OZGSController.h"
#include "Window/OZProgressWindowController.h"
#include "Window/OZSplashController.h"
#include "Window/PreferencesController.h"

namespace Refloom::Preferences {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.makeSplashController = [] { return pf::Ref<pf::Object>(pf::make<OZSplashController>()); };
  parts.showGettingStarted = [] { OZGSController::shared().gsWindowStartup(); };
  parts.ignoreRequestUserAttention = &OZProgressWindowController::ignoreRequestUserAttention;
  parts.makePreferencesController = [] {
    return pf::Ref<pf::Object>(pf::make<PreferencesController>());
  };
}

}  // namespace Refloom::Preferences
