#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IGeneralService.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/CSyncTask.h"
#include "formats/transfer/ITransferDetails.h"

class SyncUsnContainer;

namespace Controller {
class CBaseController;
}

// What the parts of the sync controller share while a run goes on: the bag every call
// reads and fills (the account, the token, the server's address and the call's inputs and
// results), the web calls, the queue of the run's steps, the kind of run, the server's
// items waiting to be applied, the references on the wire, and how far the library has
// taken the server's changes. The steps themselves belong to the parts; SyncCycle works the
// queue off. Main thread.
class SyncSession {
 public:
  enum SyncType : std::int32_t {
    kSyncTypeFull = 0,
    kSyncTypeFirst = 1,
    kSyncTypeRecovery = 2,
    kSyncTypeIncremental = 3,
    kSyncTypeNothingNew = 4,
  };
  // The steps of a run, in the order a run takes them.
  enum Step : std::int32_t {
    kStepStartRun = 0,
    kStepGetAccountInfo = 1,
    kStepSignUp = 2,
    kStepBeginRun = 3,
    kStepGetSyncState = 4,
    kStepFetchGroupSets = 5,
    kStepReconcileGroupSets = 6,
    kStepApplyGroupSets = 7,
    kStepFetchGroups = 8,
    kStepReconcileGroups = 9,
    kStepApplyGroups = 10,
    kStepFetchReferences = 11,
    kStepReconcileReferences = 12,
    kStepApplyReferences = 13,
    kStepFetchResources = 14,
    kStepStoreUSNs = 15,
    kStepBeginSend = 16,
    kStepSendExpungedFiles = 17,
    kStepSendExpungedFigures = 18,
    kStepSendExpungedReferences = 19,
    kStepSendExpungedGroups = 20,
    kStepSendExpungedGroupSets = 21,
    kStepSendAddedGroupSets = 22,
    kStepSendChangedGroupSets = 23,
    kStepSendAddedGroups = 24,
    kStepSendChangedGroups = 25,
    kStepSendAddedReferences = 26,
    kStepSendChangedReferences = 27,
    kStepSendChangedFigures = 28,
    kStepSendChangedFiles = 29,
    kStepSendResourcePending = 30,
    kStepActivityFeed = 31,
  };
  static bool IsSendStep(std::int32_t step) {
    return step >= kStepBeginSend && step <= kStepSendResourcePending;
  }

  // The USN container keeps its counts as properties of the owner's library.
  explicit SyncSession(Controller::CBaseController* owner);
  ~SyncSession();
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  Transfer::ITransferDetails* Bag() const { return m_details.get(); }
  Ovalith::CBasePtr<Transfer::ITransferDetails>& BagHolder() { return m_details; }
  CSyncTask& Task() { return *m_task; }
  SyncUsnContainer& Usns() { return *m_usns; }

  // One web call of the run on the bag; its report runs before the step's end.
  void Call(const OZWebSync::Call& call, CSyncTask::Report report);
  void Call(std::initializer_list<const OZWebSync::Call*> calls, CSyncTask::Report report);
  // A run's start and end: its calls' connection is its own.
  void ForgetConnection() {
    if (m_task) m_task->ForgetConnection();
  }
  // Lets go of the calls: one still in flight then reports nowhere.
  void EndCalls() { m_task.reset(); }

  // Whether this library only receives (a site setting): it sends nothing.
  static bool ReceivesOnly();
  // Puts the sending steps into a run that had nothing to send when it began, before the
  // feed fetch that ends it (unless they are there); false for a library that only receives.
  bool QueueSendSteps();

  // The server's time now (milliseconds since 1970): this run's sync state carries it; the
  // sign-in's time is as old as the sign-in, which later runs reuse while its token lasts.
  // 0 when the bag has neither.
  std::int64_t ServerTime() const;
  // The most GUIDs one expunge call carries (the account's limit, at least 1).
  std::size_t ExpungeLimit() const;
  // The stored count must not pass a server item that was not saved here, or no later run
  // would fetch it again.
  void HoldUsnBelow(const CGetRecordData& item);
  // A reference taken in: the references' count follows it, up to the server's count and
  // below an item that was not saved.
  void TakeReferenceUsn(const CGetRecordData& item);

  std::deque<std::int32_t> steps;
  SyncType type = kSyncTypeFirst;
  // When the run began, in seconds since 1970; local change times are weighed against it.
  std::int64_t startTime = 0;
  // The server's time of the last run that ended well (milliseconds), as the library keeps it.
  std::int64_t lastSyncTime = 0;
  // The highest count this run may store: below the first server item it failed to save.
  std::int64_t heldUsn = -1;
  // The server's items of the kind being fetched, applied one per idle turn.
  std::deque<CGetRecordData> chunks;
  // References on the wire: the batch sent, or the web versions fetched for the conflict
  // dialog.
  CGetRecordDataMap records;
  // The GUIDs of the expunge call on the wire.
  std::vector<std::string> expunged;
  // The references stored this run, whose text is indexed at its end.
  Ovalith::CBasePtr<HVServices::IRecordList> received;
  // The engine's service 1: events while a closing window waits, and file checksums.
  Ovalith::CBasePtr<HVServices::IGeneralService> generalService;
  bool idle = true;
  bool closing = false;
  bool inIdleTurn = false;

 private:
  Ovalith::CBasePtr<Transfer::ITransferDetails> m_details;
  std::unique_ptr<CSyncTask> m_task;
  std::unique_ptr<SyncUsnContainer> m_usns;
};
