#pragma once

#include <string>

#include "app/library/Window/Sync/SyncStatusHost.h"
#include "pf/Weak.h"

class LibraryDocument;

// The sync status pane's questions, answered by its library window: the account from the
// sync preferences, this library's part in it from the library controller, the status
// asked of the sync controller through the window's commands.
class LibrarySyncStatusHost : public SyncStatusHost {
 public:
  explicit LibrarySyncStatusHost(LibraryDocument* document);

  bool isSyncConfigured() override;
  bool isConfiguredSyncLibrary() override;
  bool isTeamLibrary() override;
  bool isSyncLibrary() override;
  bool isSyncActive() override;
  bool hasCachedServerStatus() override;
  void setHasCachedServerStatus(bool cached) override;
  std::wstring syncLibraryPath() override;
  void onSyncStatus() override;
  void onSyncStatusRefresh() override;
  bool isLibraryDocument(const pf::Value& object) override;

 private:
  pf::Weak<LibraryDocument> m_document;
};
