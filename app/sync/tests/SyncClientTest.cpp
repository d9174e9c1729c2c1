#include "app/sync/tests/SyncClientFixture.h"

namespace {

using synctest::Outcome;
using synctest::SyncClientTest;

TEST_F(SyncClientTest, SignsInAndReadsTheSyncState) {
  SignIn();
  EXPECT_NE(Text(Transfer::kAuthToken), L"<none>");
  const Outcome state = Call(OZWebSync::GetSyncState);
  ASSERT_TRUE(state.done) << state.code() << " "
                          << (state.error ? state.error->GetDescription() : "");
  EXPECT_EQ(Text(Transfer::kSyncUpdateCount), L"0");
  EXPECT_EQ(Text(Transfer::kReadOnly), L"0");
  const auto journal = service.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].functions, std::vector<std::string>{"ReferenceStore.getSyncState"});
  std::cerr << journal[0].document << "\n" << journal[1].target << "\n";
}

}  // namespace
