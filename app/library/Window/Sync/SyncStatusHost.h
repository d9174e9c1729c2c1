#pragma once

#include <cstdint>
#include <string>

#include "pf/Value.h"

// What the sync status pane asks of its library document, the sync set-up and the
// preferences.
class SyncStatusHost {
 public:
  virtual ~SyncStatusHost() = default;

  // Whether an online account for sync is set up.
  virtual bool isSyncConfigured() = 0;
  virtual bool isConfiguredSyncLibrary() = 0;
  virtual bool isTeamLibrary() = 0;
  virtual bool isSyncLibrary() = 0;
  virtual bool isSyncActive() = 0;
  virtual bool hasCachedServerStatus() = 0;
  virtual void setHasCachedServerStatus(bool cached) = 0;
  // The preference "SyncLibraryPath": the synchronised library's path.
  virtual std::wstring syncLibraryPath() = 0;
  // Menu commands MenuId::kSyncStatus (ask the service) and kSyncStatusRefresh (answer
  // from what the sync controller has); the sync controller answers with
  // WindowMsg::kSyncStatusComplete or kSyncStatusRefresh.
  virtual void onSyncStatus() = 0;
  virtual void onSyncStatusRefresh() = 0;
  // Whether a "WillCloseLibrary" notification's object is this pane's document.
  virtual bool isLibraryDocument(const pf::Value& object) = 0;
};
