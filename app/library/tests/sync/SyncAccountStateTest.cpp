// The account and the library it syncs (SyncAccountState): which library is the account's,
// and how a failed run is told and kept for the status report.
#include "app/library/controllers/sync/SyncAccountState.h"
#include "app/library/controllers/sync/SyncTexts.h"

#include "app/library/tests/SyncControllerTestSupport.h"

namespace {

using namespace synclib;

class SyncAccountStateTest : public SyncControllerTest {
 protected:
  void TearDown() override {
    Common::Preferences::nSyncFatalLimitCode = SyncAccountState::kLimitNone;
    SyncControllerTest::TearDown();
  }
};

TEST_F(SyncAccountStateTest, ALibraryBecomesTheAccountsOnlyWhenTheUserAgrees) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  Common::Preferences::strSyncLibraryPath = L"";
  EXPECT_FALSE(a.sync->Account().IsSyncLibrary());
  // The account has no library yet: no question.
  ASSERT_TRUE(a.sync->Account().Configure());
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(a.sync->Account().IsSyncLibrary());
  EXPECT_FALSE(b.sync->Account().IsSyncLibrary());
  // Another library asks before it takes the account over.
  answers = {SyncAlert::kAnswerNo};
  EXPECT_FALSE(b.sync->Account().Configure());
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(a.sync->Account().IsSyncLibrary());
  answers = {SyncAlert::kAnswerYes};
  EXPECT_TRUE(b.sync->Account().Configure());
  EXPECT_TRUE(b.sync->Account().IsSyncLibrary());
  EXPECT_FALSE(a.sync->Account().IsSyncLibrary());
}

TEST_F(SyncAccountStateTest, AnErrorIsShownOnceAndKeptForTheStatus) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncAccountState& account = a.sync->Account();
  Transfer::ITransferDetails* bag = a.sync->Details();
  ASSERT_EQ(bag->SetInfo(Transfer::kServerErrorCode, L"Server.Busy"), 0);
  ASSERT_EQ(bag->SetInfo(Transfer::kMessage, L"The service is busy."), 0);
  EXPECT_TRUE(SyncAccountState::LastRunSucceeded());
  (void)account.DisplayError(Transfer::errSync);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(L"The service is busy."), std::wstring::npos);
  EXPECT_FALSE(SyncAccountState::LastRunSucceeded());
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError)),
            L"Server.Busy");
  // The same error again, and a cancel, are not shown.
  EXPECT_EQ(account.DisplayError(Transfer::errSync), 0);
  EXPECT_EQ(account.DisplayError(Transfer::errCancelled), 0);
  EXPECT_EQ(alerts.size(), 1u);
  account.RecordStatus(SyncAccountState::kStatusErrorCleared, nullptr);
  EXPECT_TRUE(SyncAccountState::LastRunSucceeded());

  // An account limit is kept until it is cleared.
  account.RecordStatus(SyncAccountState::kLimitReferences, nullptr);
  EXPECT_EQ(static_cast<int>(Common::Preferences::nSyncFatalLimitCode),
            SyncAccountState::kLimitReferences);
  account.RecordStatus(SyncAccountState::kStatusLimitCleared, nullptr);
  EXPECT_EQ(static_cast<int>(Common::Preferences::nSyncFatalLimitCode),
            SyncAccountState::kLimitNone);
}

TEST_F(SyncAccountStateTest, AnotherUsersLibraryIsEmptiedOfItsSyncStateOnlyWhenTheUserAgrees) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)a.Add(L"Kelp forests");
  (void)Run(a);
  alerts.clear();
  EXPECT_GT(a.sync->LastSyncTime(), 0);
  SyncAccountState& account = a.sync->Account();
  ASSERT_EQ(a.sync->Details()->SetInfo(Transfer::akUID, "uid-someone-else"), 0);
  answers = {SyncAlert::kAnswerCancel};
  EXPECT_FALSE(account.IsSafeToSync());
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_GT(a.sync->LastSyncTime(), 0);
  answers = {SyncAlert::kAnswerOk};
  EXPECT_TRUE(account.IsSafeToSync());
  EXPECT_EQ(a.sync->LastSyncTime(), 0);
  // The library is that user's now.
  EXPECT_TRUE(account.IsSafeToSync());
  EXPECT_EQ(alerts.size(), 2u);
}

}  // namespace
