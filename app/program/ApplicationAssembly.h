#pragma once

#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "pf/Ref.h"
#include "pf/ui/NibRegistry.h"

namespace Refloom {

// Enters every subsystem's parts and nibs into the current runtime (installing the
// document controller among them). Call it once per runtime, before the application is
// made.
void AssembleApplication();

// The application as main makes it: the application object, its main menu and its
// delegate (init done, set as the application's delegate). Held by value, so whoever
// destroys one needs both classes whole.
struct ApplicationSetup {
  pf::Ref<OZApplication> application;
  pf::NibObjects mainMenu;
  pf::Ref<OZApplicationDelegate> delegate;
};
ApplicationSetup MakeApplication();

}  // namespace Refloom
