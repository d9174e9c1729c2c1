// The activity feed of a run (SyncActivityFeed): when another page is fetched, and a page
// fetched from the loopback service after the shared groups.
#include "app/library/controllers/sync/SyncActivityFeed.h"

#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/SyncUsnContainer.h"

namespace {

using namespace synclib;

class SyncActivityFeedTest : public SyncControllerTest {};

TEST_F(SyncActivityFeedTest, APageIsFetchedUntilTheFeedReachesTheLibrarysCount) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncActivityFeed& feed = a.sync->Feed();
  Transfer::ITransferDetails* bag = a.sync->Details();
  ASSERT_TRUE(a.sync->Usns().Update(12));
  ASSERT_TRUE(feed.Begin());
  // Nothing known yet: the first page is fetched.
  EXPECT_TRUE(feed.ShouldFetch());
  const struct {
    const wchar_t* high;
    const wchar_t* count;
    bool fetch;
  } rows[] = {
      {L"0", L"0", false},   // an empty feed
      {L"12", L"4", false},  // up to the library's count
      {L"20", L"4", true},   // the service is further
  };
  for (const auto& row : rows) {
    ASSERT_EQ(bag->SetInfo(Transfer::kHighUSN, row.high), 0);
    ASSERT_EQ(bag->SetInfo(Transfer::kActivityCount, row.count), 0);
    EXPECT_EQ(feed.ShouldFetch(), row.fetch) << pf::wideToUtf8Replacing(row.high);
  }

  (void)Run(a);
  ASSERT_TRUE(feed.Begin());
  service.ClearJournal();
  ASSERT_TRUE(Step(a, [&] { return feed.Fetch(); }));
  EXPECT_EQ(Functions(), (Calls{"SharedLibrary.listSharedGroups", "ActivityFeed.getActivityFeed"}));
  // A page that does not pass the one before ends the feed.
  std::wstring high;
  ASSERT_EQ(Transfer::GetString(*bag, Transfer::kHighUSN, high), 0);
  EXPECT_FALSE(feed.ShouldFetch());
}

}  // namespace
