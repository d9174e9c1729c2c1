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

void OZLibraryWindowController::adjustFileMenu(bool active) {
  if (auto* library = dynamic_cast<LibraryDocument*>(document())) library->adjustFileMenu(active);
}

void OZLibraryWindowController::windowDidBecomeKey(const pf::Notification&) {
  adjustFileMenu(true);
}

void OZLibraryWindowController::windowDidResignKey(const pf::Notification&) {
  adjustFileMenu(false);
}

void OZLibraryWindowController::windowDidBecomeMain(const pf::Notification&) {
  adjustFileMenu(true);
}

void OZLibraryWindowController::windowDidResignMain(const pf::Notification&) {
  adjustFileMenu(false);
}
