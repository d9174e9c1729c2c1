#include "app/preferences/Window/PreferencesController.h"

#include "app/core/Window/PreferencesFactory.h"
#include "pf/MethodTable.h"
#include "pf/ui/Window.h"

PreferencesController::PreferencesController()
    : pf::WindowController(pf::make<pf::Window>(pf::Rect(0, 0, 600, 440),
                                                pf::WindowStyleTitled | pf::WindowStyleClosable)) {
  window()->setTitle(pf::String(u"Preferences"));
}

PreferencesController* PreferencesController::sharedInstance() {
  PreferencesFactory* factory = PreferencesFactory::GetPreferencesFactory();
  return factory ? dynamic_cast<PreferencesController*>(factory->prefsController()) : nullptr;
}

void PreferencesController::showPreferences(int panel) {
  m_panel = panel < 0 ? 0 : panel;
  showWindow(nullptr);
}

const pf::MethodTable& PreferencesController::classMethods() {
  static const auto t =
      pf::MethodTable::of<PreferencesController>(pf::WindowController::classMethods())
          .method("showPreferences:", &PreferencesController::showPreferences);
  return t;
}

const pf::MethodTable& PreferencesController::methods() const {
  return classMethods();
}
