/*
 * Connects the reference windows to the application. One function fills the application's hooks
 * with a controller factory, a window type and a progress callback factory; the other puts window
 * builders in a nib registry. A dialog that loads its window by name, as
 * RenameAttachmentController::doModal does, needs its builder registered first.
 */
#include "app/references/Window/ReferencesParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/references/Window/ContainerController.h"
#include "app/references/Window/IProgressCallbackImp.h"
#include "app/references/Window/OZInsertObjectController.h"
#include "app/references/Window/OZReferenceWindow.h"
#include "app/references/Window/OZSetUpLibraryController.h"
#include "app/references/Window/PageSetupController.h"
#include "app/references/Window/ReferenceWindowController.h"
#include "app/references/Window/RenameAttachmentController.h"
#include "app/references/Window/SpellingPanelController.h"

namespace Refloom::References {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.makeSetUpLibraryController = [] {
    return pf::Ref<pf::WindowController>(pf::make<OZSetUpLibraryController>());
  };
  // The type_info object lives as long as the program, so the stored address stays valid.
  parts.referenceWindowClass = &typeid(OZReferenceWindow);
  (void)SetProgressCallbackFactory(&IProgressCallbackImp::CreateProgress);
}

void registerNibs(pf::NibRegistry& nibs) {
  nibs.add(OZSetUpLibraryController::kNibName, &OZSetUpLibraryController::buildWindow);
  ReferenceWindowController::registerNibs(nibs);
  RenameAttachmentController::registerNibs(nibs);
  OZInsertObjectController::registerNibs(nibs);
  PageSetupController::registerNibs(nibs);
  SpellingPanelController::registerNibs(nibs);
  ContainerController::registerNibs(nibs);
}

}  // namespace Refloom::References
