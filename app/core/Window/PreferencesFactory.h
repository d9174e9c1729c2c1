#pragma once

#include "pf/Ref.h"
#include "pf/ui/Responder.h"

namespace pf {
class MenuItem;
}

// Owns the preferences window controller; made by the main menu's nib. The last one
// made is the shared one.
class PreferencesFactory : public pf::Responder {
 public:
  // Makes the preferences window controller and becomes the shared factory.
  PreferencesFactory();
  ~PreferencesFactory() override;

  static PreferencesFactory* GetPreferencesFactory();

  pf::Object* prefsController() const { return _prefsController.get(); }
  void setPrefsController(const pf::Ref<pf::Object>& controller) { _prefsController = controller; }

  // Shows the preferences window at the panel chosen last.
  void showPreferences(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);
  bool acceptsFirstResponder() const override { return true; }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Ref<pf::Object> _prefsController;
};
