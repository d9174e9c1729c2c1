#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/Sync/ISyncSink.h"
#include "app/sync/Sync/SyncResults.h"

class CIdleTask;
class SyncAccountState;
class SyncActivityFeed;
class SyncConflicts;
class SyncGroups;
class SyncInFlight;
class SyncLibrary;
class SyncReceiver;
class SyncSender;

namespace Controller {
class CBaseController;
}

// The task cycle of a sync run. A run is the session's queue of steps worked off one per
// idle turn: a step either works on the library or starts one web call, whose end comes
// back on the main thread (ISyncSink) and lets the turns go on. So the main thread never
// waits for the network, and at most one call of a library is in flight besides the next
// chunk of the server's items, which is asked for while the library applies this one. A run signs
// in, reads the account's sync state (which says what kind of run it is: first, full, recovery,
// incremental or nothing new), takes in the server's group sets, groups and references, stores the
// counts, sends the local changes and fetches the activity feed; a run that sent changes is
// followed by another. Failures end the run, or turn it into a recovery run, a sign-up or a revert
// of local changes the account may not make.
class SyncCycle : public ISyncSink {
 public:
  // The parts the steps belong to.
  struct Parts {
    SyncLibrary& library;
    SyncSession& session;
    SyncAccountState& account;
    SyncReceiver& receiver;
    SyncSender& sender;
    SyncActivityFeed& feed;
    SyncGroups& groups;
    SyncInFlight& inFlight;
    SyncConflicts& conflicts;
  };
  // A library syncs on its own this often (seconds), when it does.
  static constexpr std::uint32_t kPeriodicSeconds = 900;

  // The idle task whose turns run the steps, and the controller whose timer starts runs.
  SyncCycle(Parts parts, CIdleTask& idle, Controller::CBaseController* timerOwner);

  // One idle turn: the front step, or the end of the run once no step is left (or the
  // window closes).
  void Turn();
  // Starts a run; an error of the account is shown.
  void StartRun();
  // Another run after this one, or now when none goes on.
  void PostRun();
  // Starts runs every kPeriodicSeconds when the library syncs on its own.
  void InstallTimer();
  // Drops the local changes the account may not make, when the user agrees; false when not.
  bool RevertLocalChanges();

  void OnTaskComplete() override;
  bool OnTaskError(Transfer::error code) override;

 private:
  // Whether the run has gone past its end (SyncTransportOptions::runSeconds).
  bool overdue() const;
  void execute(std::int32_t step);
  void fetch(std::int32_t step);
  void send(std::int32_t step);
  void storeUsns();
  void finish();
  bool addSteps(SyncSession::SyncType type);
  void beginRun();
  void onSyncState(const SyncResults::State& state);
  void onChunk();
  bool shouldFetchChunk() const;
  void initChunk(std::int64_t usn);
  void getChunk(SyncChunkType kind);
  // The next chunk of the kind, asked for on a copy of the bag as this one is taken.
  void fetchAhead(SyncChunkType kind);
  // At the fetch step: the chunk asked for ahead, or its failure, as the end of its call.
  void takeAhead();
  // Lets the chunk asked for ahead go, ending its call if it is still under way.
  void dropAhead();
  // Offers to keep a compressed copy before the first run; the answer (No without records).
  std::int32_t saveCompressedBackup();
  bool indexRecords();
  void stopIdling();
  void startIdling();
  std::int64_t progress(std::int64_t maximum, std::int64_t title);

  struct ChunkAhead;

  Parts m_parts;
  std::shared_ptr<ChunkAhead> m_ahead;
  CIdleTask& m_idle;
  Controller::CBaseController* m_timerOwner;
};
