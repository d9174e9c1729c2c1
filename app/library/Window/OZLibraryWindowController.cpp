#include "app/library/Window/OZLibraryWindowController.h"

#include "app/library/Window/LibraryDocument.h"

OZLibraryWindowController::OZLibraryWindowController(const pf::Ref<pf::Window>& window)
    : pf::WindowController(window) {
  window->setDelegate(this);
}

OZLibraryWindowController::~OZLibraryWindowController() = default;

std::optional<bool> OZLibraryWindowController::windowShouldClose(pf::Window&) {
  pf::Ref<pf::Document> keep(document());
  auto* library = dynamic_cast<LibraryDocument*>(keep.get());
  if (!library) return std::nullopt;
  if (!library->canCloseLibraryDocument()) return false;
  library->libraryDocumentWillClose();
  return true;
}
