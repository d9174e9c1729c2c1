/*
 * Installs and removes one wildcard handler for a single event class on the shared manager.
 */
#include "app/services/ServiceAEs.h"

#include "pf/FourCC.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Manager.h"

namespace {
constexpr pf::FourCC kServicesClass = pf::fourcc("OZsv");
constexpr pf::FourCC kAnyEvent = pf::fourcc("****");
}  // namespace

void RegisterOSXServiceAEs() {
  pf::ae::Manager::shared().installHandler(
      kServicesClass, kAnyEvent,
      [](const pf::ae::Event&, pf::ae::Event&) { return pf::ae::kErrEventNotHandled; });
}

// Names the same class and id pair as the installation, so both concern one handler.
void UnRegisterOSXServiceAEs() {
  (void)pf::ae::Manager::shared().removeHandler(kServicesClass, kAnyEvent);
}
