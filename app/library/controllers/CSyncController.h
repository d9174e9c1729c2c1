#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/Idle/CIdleTask.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncSession.h"

class SyncAccountState;
class SyncActivityFeed;
class SyncComments;
class SyncConflicts;
class SyncCycle;
class SyncFiles;
class SyncGroupRules;
class SyncGroups;
class SyncInFlight;
class SyncLibrary;
class SyncReceiver;
class SyncReferences;
class SyncSender;
class SyncSharing;
class SyncStatusReport;
class SyncUsnContainer;

// Synchronises one open library with the user's online account: the library window's
// controller for Sync. It answers the menu's Sync commands and the bus's sync messages
// (MessageCodes.h) and routes them to the parts it owns, each with one job
// (app/library/controllers/sync/README.md): the task cycle of a run and its session, the
// account, the items received and sent, files, comments, conflicts, group rules and sets,
// lost creates, sharing, the activity feed and the status report. Main thread only.
class CSyncController : public CLibraryCoreController, public CIdleTask {
 public:
  CSyncController();
  ~CSyncController() override;

  // Controller slots.
  bool GetSettings(std::int64_t part, std::int64_t kind, Controller::ISettings** settings) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void Initialize(const DatabasePtr& database) override;
  bool OnIdleTask() override;
  bool IsPriority() override { return true; }

  // The state of the run, for tests and the window.
  Transfer::ITransferDetails* Details() const;
  bool IsIdle() const;
  std::vector<std::int32_t> PendingTasks() const;
  SyncSession::SyncType CurrentSyncType() const;
  SyncUsnContainer& Usns();
  std::int64_t LastSyncTime() const;

  // The parts.
  SyncLibrary& Library();
  SyncSession& Session();
  SyncAccountState& Account();
  SyncCycle& Cycle();
  SyncGroups& Groups();
  SyncGroupRules& GroupRules();
  SyncReferences& References();
  SyncReceiver& Receiver();
  SyncSender& Sender();
  SyncFiles& Files();
  SyncComments& Comments();
  SyncConflicts& Conflicts();
  SyncInFlight& InFlight();
  SyncSharing& Sharing();
  SyncActivityFeed& Feed();
  SyncStatusReport& StatusReport();

 private:
  struct Parts;

  bool menuSync();
  std::int64_t showStats(std::int64_t code);
  std::int64_t handleOpenLibrary();
  std::int64_t handlePrefsChanged();
  std::int64_t handleShouldCloseLibrary();
  std::int64_t handleDisplayError(Controller::ParameterVector* params);
  std::int64_t handleResolveConflicts(Controller::ParameterVector* params);
  std::int64_t handleGroupGuid(Controller::ParameterVector* params);
  // Waits (up to a limit) for a run cancelled at closing to end.
  void finishCancelledRun();

  std::unique_ptr<Parts> m_parts;
};
