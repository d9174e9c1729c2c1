/*
 * Creates the preferences controller through a replaceable maker and opens its window on request.
 * The constructor stores the controller and registers the new factory in a global weak reference,
 * which GetPreferencesFactory reads. Menu commands arrive by selector name through the method
 * table.
 */
#include "app/core/Window/PreferencesFactory.h"

#include "app/core/Application/OZApplicationParts.h"
#include "foundation/Common/Preferences.h"
#include "pf/MethodTable.h"
#include "pf/Weak.h"
#include "pf/ui/MenuItem.h"

namespace {
// Weak, so this global does not keep the factory alive.
pf::Weak<PreferencesFactory> g_PreferencesFactory;
}

PreferencesFactory::PreferencesFactory() {
  // Without a registered maker the controller stays null and showPreferences does nothing until
  // setPrefsController supplies one.
  if (auto& make = Refloom::OZApplicationParts::shared().makePreferencesController)
    _prefsController = make();
  g_PreferencesFactory = pf::Weak<PreferencesFactory>(this);
}

PreferencesFactory::~PreferencesFactory() {
  _prefsController.reset();
}

PreferencesFactory* PreferencesFactory::GetPreferencesFactory() {
  return g_PreferencesFactory.get();
}

void PreferencesFactory::showPreferences(pf::Object*) {
  if (!_prefsController) return;
  // Synchronised before the read, so the panel number comes from the refreshed preference.
  Common::Preferences::iPrefsLastSelectedPanel.Synch();
  const int panel = Common::Preferences::iPrefsLastSelectedPanel;
  // The controller is held as a plain object, so the call goes by selector and the argument type
  // must match the method registered there.
  pf::invoke<void, int>(*_prefsController, pf::Selector("showPreferences:"), panel);
}

bool PreferencesFactory::validateMenuItem(pf::MenuItem& item) {
  return item.action() == pf::Selector("showPreferences:");
}

const pf::MethodTable& PreferencesFactory::classMethods() {
  static const auto t = pf::MethodTable::of<PreferencesFactory>(pf::Object::classMethods())
                            .action("showPreferences:", &PreferencesFactory::showPreferences)
                            .method("validateMenuItem:", &PreferencesFactory::validateMenuItem);
  return t;
}

const pf::MethodTable& PreferencesFactory::methods() const {
  return classMethods();
}
