#include "Window/LibraryWindowParts.h"

#include "Application/OZApplicationParts.h"
#include "Window/CompressedLibraryWindowUI.h"
#include "Window/NewLibraryPanel.h"
#include "Window/OZDocumentController.h"
#include "Window/Services/UIServicesParts.h"
#include "Window/UIServicesRegistration.h"

namespace Refloom::LibraryWindow {

void RegisterApplicationParts(OZApplicationParts& parts) {
  if (!pf::DocumentController::sharedIfAny())
    (void)pf::DocumentController::install(pf::make<OZDocumentController>());
  (void)ICompressedLibraryUI::Install(&CompressedLibraryWindowUI::Shared());
  RegisterUIServicesParts(UIServicesParts::shared());
  parts.openDeferredDocuments = [] {
    if (auto* dc = dynamic_cast<OZDocumentController*>(pf::DocumentController::sharedIfAny()))
      dc->openDeferredDocuments();
  };
}

void registerNibs(pf::NibRegistry& nibs) {
  NewLibraryPanel::registerNibs(nibs);
}

}  // namespace Refloom::LibraryWindow
