// The task cycle of a run (SyncCycle): how a failed call changes the run, a service that
// floods or trickles, another run queued after one, the end of a run when the window
// closes, and the next chunk of the server's items asked for while the library applies one.
#include "app/library/controllers/sync/SyncCycle.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/SyncUsnContainer.h"
#include "pf/Dispatch.h"
#include "pf/test/PeakMemory.h"

namespace {

using namespace synclib;
using S = SyncSession;

class SyncCycleTest : public SyncControllerTest {
 protected:
  // The server's references come to the second library 10 a chunk: three whole chunks and
  // a part.
  static constexpr std::size_t kReferences = 35;
  static constexpr std::size_t kChunk = 10;
  static constexpr std::size_t kChunks = 4;

  // The first library sends its references; the second one takes them in chunks of kChunk.
  void ShareReferences() {
    a.Open(service.Url());
    ASSERT_FALSE(HasFatalFailure());
    (void)Run(a);
    for (std::size_t i = 0; i < kReferences; ++i)
      (void)a.Add(L"Estuary sample " + std::to_wstring(i));
    (void)Run(a);
    b.Open(service.Url());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(b.sync->Details()->SetInfo(Transfer::kMaxEntries, L"10"), 0);
  }
  // The chunks of references the service was asked for.
  std::size_t ReferenceChunksAsked() {
    std::size_t asked = 0;
    for (const auto& entry : service.Journal())
      if (!entry.functions.empty() &&
          entry.functions.front() == "ReferenceStore.getFilteredSyncChunk" &&
          entry.document.find("<val name=\"includeReferences\">1</val>") != std::string::npos)
        ++asked;
    return asked;
  }
  // Waits until the service was asked for this many.
  bool WaitForReferenceChunks(std::size_t count) {
    return WaitUntil([&] { return ReferenceChunksAsked() >= count; });
  }
  // Calls `each` as the second library is about to apply each of the server's references
  // (its progress steps once references were asked for), with how many it holds by then.
  void BeforeEachReferenceApplied(const std::function<void(std::size_t)>& each) {
    b.window->heard = [this, each](std::int64_t code, ParameterVector* p) {
      const auto progress = Controller::ProgressMsg::Unpack(p);
      if (code != Controller::ProgressMsg::kCode || !progress ||
          progress->operation != Controller::ProgressMsg::kStep || ReferenceChunksAsked() == 0)
        return;
      const std::size_t held = static_cast<std::size_t>(b.db->GetRecordCount());
      if (held < kReferences) each(held);
    };
  }
  void ExpectEachReferenceOnce(Side& side) {
    const std::vector<std::wstring> titles = side.Titles();
    EXPECT_EQ(titles.size(), kReferences);
    EXPECT_EQ(std::set<std::wstring>(titles.begin(), titles.end()).size(), kReferences);
  }
  // A chunk asked for ahead that fails, or a cancel while it is under way: the library keeps
  // the items it applied, whole, the run ends as when the step's own call fails, and the
  // next run takes in the rest.
  void StopWhileTheNextChunkIsUnderWay(bool cancel) {
    using Kind = SyncTestService::ScriptedFault::Kind;
    ShareReferences();
    ASSERT_FALSE(HasFatalFailure());
    SyncSession& session = b.sync->Session();
    bool stopped = false;
    BeforeEachReferenceApplied([&](std::size_t held) {
      if (stopped || held != 0) return;
      stopped = true;
      // The second chunk is under way as the first one is applied.
      ASSERT_TRUE(WaitForReferenceChunks(2));
      if (cancel) {
        session.closing = true;
        CSyncTask::CancelAll();
      } else {
        service.Script({Kind::httpStatus, "ReferenceStore.getFilteredSyncChunk", "busy", "", 503});
      }
    });
    alerts.clear();
    (void)Run(b);
    b.window->heard = nullptr;
    session.closing = false;
    const std::size_t held = b.Titles().size();
    if (cancel) {
      // The item being applied, and no more.
      EXPECT_EQ(held, 1u);
      EXPECT_TRUE(alerts.empty());
    } else {
      // The second chunk was applied whole before the third one's failure ended the run.
      EXPECT_EQ(held, 2 * kChunk);
      EXPECT_EQ(alerts.size(), 1u);
      EXPECT_EQ(ReferenceChunksAsked(), 3u);
    }
    // The kept count passes none of the references the library lacks.
    const std::int64_t kept = session.Usns().GetUSN(SyncUsnContainer::kReferences);
    std::vector<std::int64_t> usns;
    service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
      for (const auto& [guid, reference] : account.LibraryOf(libraryId).references)
        usns.push_back(reference.usn);
    });
    std::sort(usns.begin(), usns.end());
    ASSERT_EQ(usns.size(), kReferences);
    EXPECT_LT(kept, usns[held]);
    alerts.clear();
    (void)Run(b);
    EXPECT_TRUE(alerts.empty());
    ExpectEachReferenceOnce(b);
  }
};

// While the library applies one chunk of the server's items, the next chunk's request is
// already with the service.
TEST_F(SyncCycleTest, TheNextChunkIsAskedForWhileTheLibraryAppliesThisOne) {
  ShareReferences();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::pair<std::size_t, std::size_t>> seen;  // held, chunks asked for by then
  bool waited = true;
  BeforeEachReferenceApplied([&](std::size_t held) {
    const std::size_t chunk = held / kChunk;
    if (waited) waited = WaitForReferenceChunks(std::min(chunk + 2, kChunks));
    seen.emplace_back(held, ReferenceChunksAsked());
  });
  alerts.clear();
  (void)Run(b);
  b.window->heard = nullptr;
  EXPECT_TRUE(alerts.empty());
  ASSERT_FALSE(seen.empty());
  for (const auto& [held, asked] : seen)
    EXPECT_GE(asked, std::min(held / kChunk + 2, kChunks)) << held << " applied";
  // No chunk more than the run needs.
  EXPECT_EQ(ReferenceChunksAsked(), kChunks);
  ExpectEachReferenceOnce(b);
}

TEST_F(SyncCycleTest, AChunkAskedForAheadThatFailsLeavesTheItemsAppliedWholeAndEndsTheRun) {
  StopWhileTheNextChunkIsUnderWay(false);
}

TEST_F(SyncCycleTest, ACancelWhileTheNextChunkIsUnderWayEndsTheRunAfterTheItemBeingApplied) {
  StopWhileTheNextChunkIsUnderWay(true);
}

TEST_F(SyncCycleTest, AFailedCallTurnsTheRunIntoARecoveryOrASignUpOrEndsIt) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSession& session = a.sync->Session();
  SyncCycle& cycle = a.sync->Cycle();
  const struct {
    const char* what;
    S::SyncType type;
    Transfer::error code;
    S::SyncType after;
    std::int32_t front;  // -1: no step left
    std::size_t alerts;
  } rows[] = {
      {"the server asks for a recovery", S::kSyncTypeIncremental, Transfer::errRecoverySync,
       S::kSyncTypeRecovery, S::kStepFetchGroupSets, 0},
      {"again in a recovery run", S::kSyncTypeRecovery, Transfer::errRecoverySync,
       S::kSyncTypeRecovery, -1, 1},
      {"an account to register", S::kSyncTypeIncremental, Transfer::errRegistration,
       S::kSyncTypeIncremental, S::kStepSignUp, 0},
      {"cancelled", S::kSyncTypeIncremental, Transfer::errCancelled, S::kSyncTypeIncremental, -1,
       0},
      {"the service out of reach", S::kSyncTypeIncremental, Transfer::errConnect,
       S::kSyncTypeIncremental, -1, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    alerts.clear();
    Common::Preferences::strSyncLastError = L"";
    session.type = row.type;
    session.steps.clear();
    EXPECT_TRUE(cycle.OnTaskError(row.code));
    EXPECT_EQ(session.type, row.after);
    if (row.front < 0) {
      EXPECT_TRUE(session.steps.empty());
    } else {
      ASSERT_FALSE(session.steps.empty());
      EXPECT_EQ(session.steps.front(), row.front);
    }
    EXPECT_EQ(alerts.size(), row.alerts);
  }
  session.steps.clear();
}

// A service that floods, trickles, falls silent or mumbles, met by a run the user starts: the
// run ends within its bounds (its progress with it), the reply is held only up to its bound,
// and the user reads what the service did.
TEST_F(SyncCycleTest, AServiceThatFloodsOrTricklesEndsTheRunSayingWhatItDid) {
  using Kind = SyncTestService::ScriptedFault::Kind;
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    const char* what;
    Kind kind;
    std::uint64_t length;
    double interval;
    double callSeconds;
    double runSeconds;
    double receiveTimeout;
    const char* words;
  } rows[] = {
      {"a reply of 256 MB", Kind::largeReply, 256ull << 20, 0, 600, 3600, 600,
       "sent an answer larger than 32 MB"},
      // The bounds leave the calls before the faulty one room to finish on a busy machine.
      {"a reply that trickles a byte every half second", Kind::trickle, 1 << 20, 0.5, 6, 3600, 600,
       "answered too slowly: its answer was not complete after 6 seconds"},
      {"a run that outlasts its time", Kind::trickle, 1 << 20, 0.5, 600, 8, 600,
       "The sync was stopped after 8 seconds: the online sync service answered too slowly"},
      {"an answer that does not come", Kind::hold, 0, 0, 600, 3600, 4,
       "The online sync service stopped answering"},
      {"an answer that is no reply", Kind::rawReply, 0, 0, 600, 3600, 600,
       "answered with something unreadable"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SyncTransportOptions options = SyncTransportOptions::Current();
    options.callSeconds = row.callSeconds;
    options.runSeconds = row.runSeconds;
    options.receiveTimeout = row.receiveTimeout;
    SyncTransportOptions::Install(options);
    SyncTestService::ScriptedFault fault(row.kind, "ReferenceStore.getSyncState",
                                         "<html><body>Closed for the night</body></html>");
    fault.length = row.length;
    fault.interval = row.interval;
    service.Script(fault);
    alerts.clear();
    const pf::test::PeakMemory memory;
    const auto began = std::chrono::steady_clock::now();
    const Calls calls = Run(a);
    const auto took = std::chrono::steady_clock::now() - began;
    service.Release();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ReferenceStore.getSyncState"), calls.end());
    EXPECT_TRUE(a.sync->IsIdle());
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.back().find(pf::utf8ToWideReplacing(row.words)), std::wstring::npos)
        << pf::wideToUtf8Replacing(alerts.back());
    EXPECT_LT(took, std::chrono::seconds(30) * pf::test::kSanitizerSlowdown);
    // The reply is held to its bound of 32 MB, about eleven times that once read (350 MB);
    // whole, the 256 MB reply took 2.8 GB.
    ASSERT_TRUE(memory.measured());
    EXPECT_LT(memory.growthKB(), 480u * 1024 * pf::test::PeakMemory::kSmallBlockFactor);
  }
}

TEST_F(SyncCycleTest, AnotherRunIsQueuedOnceAndClosingEndsTheRun) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSession& session = a.sync->Session();
  SyncCycle& cycle = a.sync->Cycle();
  cycle.PostRun();
  cycle.PostRun();
  EXPECT_EQ(a.sync->PendingTasks(), std::vector<std::int32_t>{S::kStepStartRun});

  // A window that closes ends the run at the next turn, whatever steps are left.
  std::vector<std::int64_t> finished;
  ASSERT_TRUE(a.groups->Listen(Controller::BusMsg::kSyncFinished));
  auto answer = a.groups->onMessage;
  a.groups->onMessage = [&](std::int64_t code, ParameterVector* p) -> std::int64_t {
    if (code == Controller::BusMsg::kSyncFinished) finished.push_back(code);
    return answer ? answer(code, p) : 0;
  };
  session.idle = false;
  session.closing = true;
  session.steps = {S::kStepGetSyncState, S::kStepActivityFeed};
  cycle.Turn();
  EXPECT_TRUE(session.steps.empty());
  EXPECT_TRUE(a.sync->IsIdle());
  EXPECT_EQ(finished.size(), 1u);
  session.closing = false;
}

// A library closed while one of its run's calls is under way: the answer that comes after
// touches nothing the library's sync held (its bag of details, its queues of items).
TEST_F(SyncCycleTest, ALibraryClosedWhileACallIsUnderWayTakesNothingFromTheAnswerThatFollows) {
  using Kind = SyncTestService::ScriptedFault::Kind;
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  service.Script({Kind::hold, "ReferenceStore.getSyncState"});
  ParameterVector p = Controller::DoMenuItemMsg{Controller::MenuId::kSync}.Pack();
  (void)a.groups->Message(Controller::DoMenuItemMsg::kCode, &p, false);
  // Idle turns until the call is with the service (the loop's driver would wait for it).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!service.WaitForHeld(1, 0.002) && std::chrono::steady_clock::now() < until) {
    (void)CIdleTaskManager::Instance().DoIdleTasks();
    (void)pf::dispatch::main().drain();
  }
  ASSERT_EQ(service.Held(), 1u);
  a.Close();
  service.Release();
  // The answer is read on the call's thread, then handed to the main queue.
  EXPECT_TRUE(WaitUntil([&] { return runtime.runtime().workInFlight() == 0; }));
  (void)pf::dispatch::main().drain();
}

// A library closed as a call of its run goes out, while the call's thread may still be
// building the request from the library's bag: the close waits for that and no longer (the
// service holds every answer back meanwhile), and a request not begun by then is never
// built. Many times over, as the call's thread and the close race.
TEST_F(SyncCycleTest, ALibraryClosedAsACallGoesOutClosesAtOnceAndTheCallReadsNothingFreed) {
  using Kind = SyncTestService::ScriptedFault::Kind;
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  a.Close();
  for (int round = 0; round < 300; ++round) {
    a.Open(service.Url(), true);
    ASSERT_FALSE(HasFatalFailure());
    service.Script({Kind::hold});
    ParameterVector p = Controller::DoMenuItemMsg{Controller::MenuId::kSync}.Pack();
    (void)a.groups->Message(Controller::DoMenuItemMsg::kCode, &p, false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The run's first step makes its first call.
    while (!a.sync->PendingTasks().empty() && std::chrono::steady_clock::now() < until)
      (void)CIdleTaskManager::Instance().DoIdleTasks();
    ASSERT_TRUE(a.sync->PendingTasks().empty() && !a.sync->IsIdle()) << "round " << round;
    a.Close();
    // A request that went out is held until now.
    ASSERT_TRUE(WaitUntil([&] {
      service.Release();
      return runtime.runtime().workInFlight() == 0;
    })) << "round "
        << round;
    (void)pf::dispatch::main().drain();
  }
}

}  // namespace
