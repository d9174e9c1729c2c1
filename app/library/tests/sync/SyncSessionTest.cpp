// The state a run shares (SyncSession): the server's time, the counts a run may store, the
// sending steps put into a run, and a web call of the run against the loopback service.
#include "app/library/controllers/sync/SyncSession.h"

#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/SyncResults.h"
#include "app/sync/SyncUsnContainer.h"

namespace {

using namespace synclib;
using S = SyncSession;

class SyncSessionTest : public SyncControllerTest {};

CGetRecordData reference(const char* usn) {
  CGetRecordData item;
  item.SetType(kChunkReference);
  item.SetUpdateSequenceNum(usn);
  return item;
}

TEST_F(SyncSessionTest, TheStoredCountsStayBelowAnItemThatWasNotSaved) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSession& session = a.sync->Session();
  ASSERT_TRUE(session.Bag()->SetInfo(Transfer::akUpdateCount, "40") == 0);
  struct Row {
    const char* what;
    const char* usn;
    bool failed;
    std::int64_t held;        // after the item, -1 for none
    std::int64_t references;  // the references' count after the item
  };
  // Items in the order a run meets them.
  const Row rows[] = {
      {"a saved reference", "10", false, -1, 10},
      {"one that failed", "20", true, 19, 10},
      {"a later failure holds no higher", "30", true, 19, 10},
      {"an earlier one holds lower", "15", true, 14, 10},
      {"a saved one below the hold", "12", false, 14, 12},
      {"a saved one above it stays out", "17", false, 14, 12},
  };
  session.heldUsn = -1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CGetRecordData item = reference(row.usn);
    if (row.failed) session.HoldUsnBelow(item);
    session.TakeReferenceUsn(item);
    EXPECT_EQ(session.heldUsn, row.held);
    EXPECT_EQ(session.Usns().GetUSN(SyncUsnContainer::kReferences), row.references);
  }
  // Beyond the server's own count nothing is taken.
  session.heldUsn = -1;
  session.TakeReferenceUsn(reference("41"));
  EXPECT_EQ(session.Usns().GetUSN(SyncUsnContainer::kReferences), 12);
}

TEST_F(SyncSessionTest, SendingStepsGoBeforeTheFeedOnce) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSession& session = a.sync->Session();
  session.steps = {S::kStepStoreUSNs, S::kStepActivityFeed};
  ASSERT_TRUE(session.QueueSendSteps());
  ASSERT_EQ(session.steps.size(), 2u + (S::kStepSendResourcePending - S::kStepBeginSend + 1));
  EXPECT_EQ(session.steps[1], S::kStepBeginSend);
  EXPECT_EQ(session.steps[session.steps.size() - 2], S::kStepSendResourcePending);
  EXPECT_EQ(session.steps.back(), S::kStepActivityFeed);
  const std::size_t once = session.steps.size();
  ASSERT_TRUE(session.QueueSendSteps());
  EXPECT_EQ(session.steps.size(), once);
  // A run without the feed step gets them at its end.
  session.steps = {S::kStepStartRun};
  ASSERT_TRUE(session.QueueSendSteps());
  EXPECT_EQ(session.steps.back(), S::kStepSendResourcePending);
}

TEST_F(SyncSessionTest, ACallOfTheRunSignsInAndItsReportReadsTheServersTime) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSession& session = a.sync->Session();
  EXPECT_EQ(session.ServerTime(), 0);
  Credentials(a);
  service.ClearJournal();
  SyncResults::State state;
  ASSERT_TRUE(Step(a, [&] {
    session.Call(OZWebSync::kGetSyncState, [&](Transfer::ITransferDetails* d) {
      state = SyncResults::ReadState(d);
      return true;
    });
    return true;
  }));
  EXPECT_EQ(Functions(), (Calls{"UserStore.authenticate", "ReferenceStore.getSyncState"}));
  // The sync state's time, not the sign-in's.
  std::string syncTime, signInTime;
  ASSERT_EQ(Transfer::GetString(*session.Bag(), Transfer::akSyncCurrentTime, syncTime), 0);
  ASSERT_EQ(Transfer::GetString(*session.Bag(), Transfer::akCurrentTime, signInTime), 0);
  EXPECT_EQ(std::to_string(session.ServerTime()), syncTime);
  EXPECT_GE(state.updateCount, 0);
  EXPECT_GE(session.ExpungeLimit(), 1u);
}

}  // namespace
