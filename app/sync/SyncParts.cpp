#include "SyncParts.h"

#include "Application/OZApplicationParts.h"
#include "CAppController.h"
#include "Controllers/TMacGeneralControllerImp.h"

namespace Refloom::Sync {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.makeAppController =
      [](pf::Object* owner) -> std::unique_ptr<Controller::CApplicationController> {
    return std::make_unique<TMacGeneralControllerImp<CAppController>>(owner);
  };
}

}  // namespace Refloom::Sync
