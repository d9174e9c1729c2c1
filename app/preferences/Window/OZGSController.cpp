#include "app/preferences/Window/OZGSController.h"

#include <memory>

#include "pf/Runtime.h"
#include "pf/ui/Window.h"

namespace {
struct SharedGettingStarted {
  pf::Ref<OZGSController> controller = pf::make<OZGSController>();
};
}  // namespace

OZGSController& OZGSController::shared() {
  return *pf::Runtime::current()
              .obtain<SharedGettingStarted>([] { return std::make_shared<SharedGettingStarted>(); })
              .controller;
}

void OZGSController::gsWindowStartup() {
  if (!m_window) {
    m_window = pf::make<pf::Window>(pf::Rect(0, 0, 640, 420),
                                    pf::WindowStyleTitled | pf::WindowStyleClosable);
    m_window->setTitle(pf::String(u"Getting Started"));
    m_window->center();
  }
  m_window->makeKeyAndOrderFront(this);
}
