/*
 * Hooks the sync controller into the application: the factory stored in the parts hands its caller
 * a new CAppController, wrapped in TMacGeneralControllerImp, for the given owner.
 */
#include "app/sync/SyncParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/sync/CAppController.h"

namespace Refloom::Sync {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.makeAppController =
      [](pf::Object* owner) -> std::unique_ptr<Controller::CApplicationController> {
    return std::make_unique<TMacGeneralControllerImp<CAppController>>(owner);
  };
}

}  // namespace Refloom::Sync
