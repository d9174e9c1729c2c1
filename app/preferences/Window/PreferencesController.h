#pragma once

#include "pf/ui/WindowController.h"

// The preferences window; the preferences factory owns the shared one.
class PreferencesController : public pf::WindowController {
 public:
  PreferencesController();

  // The preferences factory's controller.
  static PreferencesController* sharedInstance();

  // Shows the window at that panel.
  void showPreferences(int panel);
  int selectedPanel() const { return m_panel; }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  int m_panel = 0;
};
