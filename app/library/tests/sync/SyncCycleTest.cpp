// The task cycle of a run (SyncCycle): how a failed call changes the run, a service that
// floods or trickles, another run queued after one, and the end of a run when the window
// closes.
#include "app/library/controllers/sync/SyncCycle.h"

#include <chrono>

#include "app/library/tests/SyncControllerTestSupport.h"
#include "pf/test/PeakMemory.h"

namespace {

using namespace synclib;
using S = SyncSession;

class SyncCycleTest : public SyncControllerTest {};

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

}  // namespace
