/*
 * Reads the modifier flags of the event the shared application is handling, and keeps one
 * process-wide device type in a function-local static.
 */
#include "app/core/Window/OZEventExtensions.h"

#include "pf/ui/Application.h"

std::uint64_t OZEventExtensions::currentStandardModifierFlags() {
  pf::Application* app = pf::Application::sharedIfAny();
  const pf::Event* e = app ? app->currentEvent() : nullptr;
  return e ? standardModifierFlags(*e) : 0;
}

std::uint64_t& OZEventExtensions::pointingDeviceType() {
  static std::uint64_t type = 0;
  return type;
}
