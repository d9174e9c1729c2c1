/*
 * Connects the preferences windows to the rest of the application: it fills slots of
 * OZApplicationParts with functions that make or show them, so callers of the slots need not name
 * the controller classes, and it passes a nib registry on to two controllers.
 */
#include "app/preferences/Window/PreferencesParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/preferences/Window/OZGSController.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/preferences/Window/OZSplashController.h"
#include "app/preferences/Window/PreferencesController.h"

namespace Refloom::Preferences {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.makeSplashController = [] { return pf::Ref<pf::Object>(pf::make<OZSplashController>()); };
  parts.showGettingStarted = [] { OZGSController::shared().gsWindowStartup(); };
  parts.ignoreRequestUserAttention = &OZProgressWindowController::ignoreRequestUserAttention;
  // A new controller is made on each call and handed over as a plain object reference.
  parts.makePreferencesController = [] {
    return pf::Ref<pf::Object>(pf::make<PreferencesController>());
  };
}

void registerNibs(pf::NibRegistry& nibs) {
  OZSplashController::registerNibs(nibs);
  PreferencesController::registerNibs(nibs);
}

}  // namespace Refloom::Preferences
