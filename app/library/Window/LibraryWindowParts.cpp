#include "Window/LibraryWindowParts.h"

#include "Application/OZApplicationParts.h"
#include "Window/CompressedLibraryWindowUI.h"
#include "Window/OZDocumentController.h"

namespace Refloom::LibraryWindow {

void RegisterApplicationParts(OZApplicationParts& parts) {
  if (!pf::DocumentController::sharedIfAny())
    (void)pf::DocumentController::install(pf::make<OZDocumentController>());
  (void)ICompressedLibraryUI::Install(&CompressedLibraryWindowUI::Shared());
  parts.openDeferredDocuments = [] {
    if (auto* dc = dynamic_cast<OZDocumentController*>(pf::DocumentController::sharedIfAny()))
      dc->openDeferredDocuments();
  };
}

}  // namespace Refloom::LibraryWindow
