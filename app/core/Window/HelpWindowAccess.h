#pragma once

#include <string>

#include "Coreshelf/OZHelpWindowAccess.h"

// The program's windows as context help sees them: F1 and the Help buttons of dialogs open
// the help of the key window, and when the desktop has nothing to show it with, the user
// hears so and is offered the help's text, as with the Help menu.
class HelpWindowAccess final : public OZHelpWindowAccess {
 public:
  // Installs one on the runtime's help context.
  static void install();

  pf::Object* keyWindow() override;
  pf::Object* mainWindow() override;
  pf::Object* windowController(pf::Object& window) override;
  std::string title(pf::Object& window) override;
  void helpNotOpened(const std::string& book, const std::string& anchor) override;
};
