// References changed both here and on the server (SyncConflicts): content changed on both
// sides waits in conflict, the read status is settled by the more recent change, and the
// references in conflict are listed.
#include "app/library/controllers/sync/SyncConflicts.h"

#include <chrono>

#include "Refloom/IParsedRecord.h"
#include "app/library/controllers/sync/SyncReferences.h"
#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/CGetRecordData.h"

namespace {

using namespace synclib;
using HVServices::Fields;
using Sync = Refloom::IDatabaseSync;

class SyncConflictsTest : public SyncControllerTest {
 protected:
  // The tracked item of a synced reference, and its server version.
  void ServerVersion(const std::string& key, SyncLibrary::ItemPtr& tracked, CGetRecordData& item) {
    SyncLibrary& library = a.sync->Library();
    std::uint64_t recnum = 0;
    std::string guid;
    ASSERT_TRUE(library.RecordNumber(key, recnum));
    ASSERT_TRUE(library.GuidOfRecnum(recnum, guid));
    ASSERT_TRUE(library.GuidExists(guid, &tracked));
    ASSERT_TRUE(a.sync->Sender().WireReference(key, Sync::kActionAll, item));
    item.SetType(kChunkReference);
    item.SetGuid(guid);
    item.SetUpdateSequenceNum("90");
  }
};

TEST_F(SyncConflictsTest, ContentChangedOnBothSidesWaitsInConflictAndIsListed) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  (void)Run(a);
  SyncConflicts& conflicts = a.sync->Conflicts();
  SyncLibrary::RecordListPtr list;
  EXPECT_EQ(conflicts.Find(list), 0);
  EXPECT_TRUE(list);
  EXPECT_EQ(conflicts.Count(), 0);

  SyncLibrary::ItemPtr tracked;
  CGetRecordData item;
  ServerVersion(kelp, tracked, item);
  a.SetTitle(kelp, L"Kelp forests, edited here");
  item.SetField(Fields::kTitle, L"Kelp forests, edited there");
  item.SetBiblioContentUpdated(L"1");
  conflicts.Weigh(item, tracked);
  EXPECT_TRUE(SyncLibrary::IsConflict(tracked));
  EXPECT_EQ(a.Field(kelp, Fields::kTitle), L"Kelp forests, edited here");
  EXPECT_EQ(conflicts.Find(list), 1);
  EXPECT_EQ(conflicts.Count(), 1);

  // The dialog asks for a web version that was not fetched: none.
  std::uint64_t recnum = 0;
  ASSERT_TRUE(a.sync->Library().RecordNumber(kelp, recnum));
  ParameterVector ask{static_cast<std::int64_t>(recnum), 0};
  EXPECT_EQ(conflicts.RequestRecord(&ask), 0);
  ParameterVector shortOne{static_cast<std::int64_t>(recnum)};
  EXPECT_EQ(conflicts.RequestRecord(&shortOne), 0);
}

TEST_F(SyncConflictsTest, AReadStatusTheServerChangedLaterIsTaken) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  (void)Run(a);
  SyncLibrary::ItemPtr tracked;
  CGetRecordData item;
  ServerVersion(kelp, tracked, item);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  item.SetHasBeenRead(L"1");
  item.SetReadStatusUpdatedTimestamp(std::to_wstring(now));
  SyncReferences::ParsedPtr record;
  ASSERT_TRUE(a.sync->References().ParsedRecord(item, record));
  ASSERT_TRUE(a.sync->Conflicts().Settle(item, tracked, record.get()));
  EXPECT_EQ(a.Field(kelp, Fields::kRead), L"1");
}

}  // namespace
