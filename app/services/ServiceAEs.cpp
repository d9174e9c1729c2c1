#include "app/services/ServiceAEs.h"

#include "pf/ae/Constants.h"
#include "pf/ae/FourCC.h"
#include "pf/ae/Manager.h"

namespace {
constexpr pf::ae::FourCC kServicesClass = pf::ae::fourcc("OZsv");
constexpr pf::ae::FourCC kAnyEvent = pf::ae::fourcc("****");
}  // namespace

void RegisterOSXServiceAEs() {
  pf::ae::Manager::shared().installHandler(
      kServicesClass, kAnyEvent,
      [](const pf::ae::Event&, pf::ae::Event&) { return pf::ae::kErrEventNotHandled; });
}

void UnRegisterOSXServiceAEs() {
  (void)pf::ae::Manager::shared().removeHandler(kServicesClass, kAnyEvent);
}
