// The task cycle of a run (SyncCycle): how a failed call changes the run, another run queued
// after one, and the end of a run when the window closes.
#include "app/library/controllers/sync/SyncCycle.h"

#include "app/library/tests/SyncControllerTestSupport.h"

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
