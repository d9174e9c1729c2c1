#include "app/search/Window/ConnectionStatusController.h"

#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Window.h"

namespace {
// Keeps the shared instance for the runtime's life.
struct SharedConnectionStatus {
  pf::Ref<ConnectionStatusController> controller = pf::make<ConnectionStatusController>();
};
}  // namespace

ConnectionStatusController& ConnectionStatusController::shared() {
  return *pf::Runtime::current()
              .obtain<SharedConnectionStatus>(
                  [] { return std::make_shared<SharedConnectionStatus>(); })
              .controller;
}

void ConnectionStatusController::OnShowConnectionStatus(pf::Object*) {
  if (!m_windowController) m_windowController = pf::make<pf::WindowController>(kNibName);
  m_windowController->showWindow(this);
}

bool ConnectionStatusController::buildWindow(pf::NibContext& nib) {
  auto& owner = nib.owner<pf::WindowController>();
  auto window = nib.make<pf::Window>(pf::Rect(0, 0, 420, 260),
                                     pf::WindowStyleTitled | pf::WindowStyleClosable);
  window->setTitle(pf::String(u"Connection Status"));
  nib.connect([&owner, window] { owner.setWindow(window); });
  return true;
}

const pf::MethodTable& ConnectionStatusController::classMethods() {
  static const auto t =
      pf::MethodTable::of<ConnectionStatusController>(pf::Object::classMethods())
          .action("OnShowConnectionStatus:", &ConnectionStatusController::OnShowConnectionStatus);
  return t;
}

const pf::MethodTable& ConnectionStatusController::methods() const {
  return classMethods();
}
