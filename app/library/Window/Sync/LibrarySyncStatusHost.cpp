/*
 * Answers the status pane's questions through a weakly held document. Each call looks the document
 * up again, so once the window is gone the questions that depend on it answer false and the
 * requests do nothing. Questions about the library go through askLibraryController, while the
 * configured state and the library path come from application-wide sync settings and need no
 * document.
 */
#include "app/library/Window/Sync/LibrarySyncStatusHost.h"

#include "app/core/Controllers/MessageCodes.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/sync/Sync/SyncHelper.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Selector.h"

namespace {

// The library controller's answer to a question of the bus; 0 without one.
std::int64_t askLibraryController(LibraryDocument* document, std::int64_t code) {
  CLibraryController* controller = document ? document->libraryController() : nullptr;
  if (!controller) return 0;
  // An exception stops here and counts as the answer 0, so the pane's question comes out as false.
  try {
    return controller->AcceptMessage(code, nullptr);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

}  // namespace

LibrarySyncStatusHost::LibrarySyncStatusHost(LibraryDocument* document) : m_document(document) {}

bool LibrarySyncStatusHost::isSyncConfigured() {
  return Refloom::SyncHelper::is_configured();
}

bool LibrarySyncStatusHost::isConfiguredSyncLibrary() {
  // Only an answer of exactly 1 counts as yes.
  return askLibraryController(m_document.get(), Controller::BusMsg::kIsSyncLibrary) == 1;
}

bool LibrarySyncStatusHost::isTeamLibrary() {
  return askLibraryController(m_document.get(), Controller::BusMsg::kLibraryIsShared) == 1;
}

bool LibrarySyncStatusHost::isSyncLibrary() {
  return isConfiguredSyncLibrary();
}

bool LibrarySyncStatusHost::isSyncActive() {
  LibraryDocument* document = m_document.get();
  // A sync counts as active for as long as the document has a progress message to show.
  return document && !document->syncProgress().message.empty();
}

bool LibrarySyncStatusHost::hasCachedServerStatus() {
  LibraryDocument* document = m_document.get();
  return document && document->bHasCachedServerStatus();
}

void LibrarySyncStatusHost::setHasCachedServerStatus(bool cached) {
  if (LibraryDocument* document = m_document.get()) document->setBHasCachedServerStatus(cached);
}

std::wstring LibrarySyncStatusHost::syncLibraryPath() {
  const wchar_t* path = static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryPath);
  // A null path becomes an empty string, since a std::wstring must not be built from a null
  // pointer.
  return path ? path : L"";
}

void LibrarySyncStatusHost::onSyncStatus() {
  if (LibraryDocument* document = m_document.get())
    (void)document->onControllerCommand(pf::Selector("OnSyncStatus:"));
}

void LibrarySyncStatusHost::onSyncStatusRefresh() {
  if (LibraryDocument* document = m_document.get())
    (void)document->onControllerCommand(pf::Selector("OnSyncStatusRefresh:"));
}

bool LibrarySyncStatusHost::isLibraryDocument(const pf::Value& object) {
  LibraryDocument* document = m_document.get();
  // Compares identity: the value has to hold this very document object.
  return document && object.objectValue().get() == document;
}
