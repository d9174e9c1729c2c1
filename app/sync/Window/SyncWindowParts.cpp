#include "app/sync/Window/SyncWindowParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/sync/Window/SharedLibraryDialogController.h"
#include "app/sync/Window/SyncActivationDlg.h"
#include "app/sync/Window/ozwrController.h"

namespace Refloom::SyncWindow {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.showSharedLibraryChooser = [](std::int64_t requester) {
    return pf::make<SharedLibraryDialogController>(requester)->showDialog();
  };
  parts.runSyncActivationDialog = [](std::int64_t params) {
    auto dialog = pf::make<SyncActivationDlg>();
    dialog->setParams(params);
    return dialog->doModal();
  };
  parts.runOnlineAccountDialog = [](std::int64_t params, bool signup) {
    auto dialog = pf::make<ozwrController>();
    dialog->setParams(params);
    if (signup)
      dialog->setSignupMode();
    else
      dialog->setUpdateMode();
    return dialog->doModal();
  };
}

}  // namespace Refloom::SyncWindow
