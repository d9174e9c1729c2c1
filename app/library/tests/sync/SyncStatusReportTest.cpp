// The sync status report (SyncStatusReport): its lines as the bag and the preferences make
// them, without asking the server.
#include "app/library/controllers/sync/SyncStatusReport.h"

#include "app/library/controllers/sync/SyncAccountState.h"
#include "app/library/tests/SyncControllerTestSupport.h"

namespace {

using namespace synclib;

class SyncStatusReportTest : public SyncControllerTest {
 protected:
  void TearDown() override {
    // The limit code is global and outlives the test, so it is reset here; a limit left behind
    // would still be set for later tests.
    Common::Preferences::nSyncFatalLimitCode = SyncAccountState::kLimitNone;
    SyncControllerTest::TearDown();
  }
};

TEST_F(SyncStatusReportTest, EachAccountLimitHasItsOwnLineAndNoLimitHasNone) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncStatusReport& report = a.sync->StatusReport();
  std::wstring text;
  EXPECT_FALSE(report.LimitError(text));
  std::set<std::wstring> lines;
  for (const SyncAccountState::Limit limit :
       {SyncAccountState::kLimitReached, SyncAccountState::kLimitReferences,
        SyncAccountState::kLimitGroups, SyncAccountState::kLimitFiles,
        SyncAccountState::kLimitOther}) {
    Common::Preferences::nSyncFatalLimitCode = limit;
    ASSERT_TRUE(report.LimitError(text)) << limit;
    lines.insert(text);
  }
  // The set drops equal texts, so five remain only when each limit has a line of its own; two
  // limits sharing one would leave four.
  EXPECT_EQ(lines.size(), 5u);
}

TEST_F(SyncStatusReportTest, TheServersChangesAreItsCountBeyondTheLibrarys) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncStatusReport& report = a.sync->StatusReport();
  ASSERT_TRUE(a.sync->Usns().Update(30));
  ASSERT_EQ(a.sync->Details()->SetInfo(Transfer::akSyncUpdateCount, "42"), 0);
  // The library stands at 30 and the server at 42, so 42 - 30 = 12 changes are expected.
  EXPECT_EQ(report.ServerChanges(), 12);
  // Never synced: a line says so; a limit's line names both figures.
  std::wstring text;
  ASSERT_TRUE(report.LastSync(text));
  EXPECT_FALSE(text.empty());
  ASSERT_TRUE(report.Limits(L"500", L"120", text));
  EXPECT_NE(text.find(L"500"), std::wstring::npos);
  EXPECT_NE(text.find(L"120"), std::wstring::npos);
  // The units are powers of 1024: 2048 is 2 x 1024, 3145728 is 3 x 1024 x 1024, and 5368709120 is
  // 5 x 1024 x 1024 x 1024, too large for 32 bits. Kilobytes show no decimals, megabytes and
  // gigabytes two, and zero has no unit.
  const struct {
    const char* bytes;
    const wchar_t* shown;
  } sizes[] = {{"0", L"0"}, {"2048", L"2 KB"}, {"3145728", L"3.00 MB"}, {"5368709120", L"5.00 GB"}};
  for (const auto& row : sizes) {
    ASSERT_EQ(a.sync->Details()->SetInfo(Transfer::akResourceByteCount, row.bytes), 0);
    ASSERT_TRUE(report.Size(Transfer::akResourceByteCount, text));
    EXPECT_EQ(text, row.shown) << row.bytes;
  }
}

}  // namespace
