#include "app/sync/Window/SyncWindowParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/sync/COZWParams.h"
#include "app/sync/Window/SharedLibraryDialogController.h"
#include "app/sync/Window/SyncActivationDlg.h"
#include "app/sync/Window/ozwrController.h"

namespace Refloom::SyncWindow {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.showSharedLibraryChooser = [](std::int64_t requester) {
    auto* controller = Controller::Wire::Pointer<Controller::CBaseController>(requester);
    return pf::make<SharedLibraryDialogController>(controller)->showDialog();
  };
  // Both dialogs fill the sign-in parameters whose address comes behind the dialog id.
  parts.runSyncActivationDialog = [](std::int64_t params) {
    auto* account = Controller::Wire::Pointer<COZWParams>(params);
    if (!account) return false;
    auto dialog = pf::make<SyncActivationDlg>();
    dialog->setParams(account);
    return dialog->doModal();
  };
  parts.runOnlineAccountDialog = [](std::int64_t params, bool signup) {
    auto* account = Controller::Wire::Pointer<COZWParams>(params);
    // Only the sign-up pages exist. Without a display the dialog says that it needs one.
    if (!account || !signup) return false;
    auto dialog = pf::make<ozwrController>();
    dialog->setParams(account);
    dialog->setSignupMode();
    return dialog->doModal();
  };
}

}  // namespace Refloom::SyncWindow
