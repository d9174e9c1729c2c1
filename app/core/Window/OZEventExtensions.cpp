#include "app/core/Window/OZEventExtensions.h"

#include "pf/ui/Application.h"

std::uint64_t OZEventExtensions::currentStandardModifierFlags() {
  pf::Application* app = pf::Application::sharedIfAny();
  const pf::Event* e = app ? app->currentEvent() : nullptr;
  return e ? standardModifierFlags(*e) : 0;
}
