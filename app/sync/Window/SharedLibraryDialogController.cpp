#include "app/sync/Window/SharedLibraryDialogController.h"

#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

bool SharedLibraryDialogController::showDialog() {
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded()) {
    pf::Runtime::current().log("Load of SharedLibraryChooser XIB failed");
    return false;
  }
  // The chooser lists no libraries until the online account is built: it can only be
  // cancelled.
  (void)pf::Application::shared().runModalForWindow(*window());
  return false;
}
