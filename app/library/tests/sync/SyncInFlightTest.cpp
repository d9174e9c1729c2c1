// Creates whose answers were lost (SyncInFlight): written down before they go out, the
// service's copy taken for the local item, and the copy of an item since deleted for good
// listed to be expunged on the service.
#include "app/library/controllers/sync/SyncInFlight.h"

#include "Refloom/IDatabaseExtension.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/SyncCreatesInFlight.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;
using S = SyncSession;

class SyncInFlightTest : public SyncControllerTest {};

TEST_F(SyncInFlightTest, ALostCreatesCopyIsTakenBackAndADeletedItemsCopyIsListedToGo) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests"), reef = a.Add(L"Reef sounds");
  SyncInFlight& inFlight = a.sync->InFlight();
  SyncLibrary& library = a.sync->Library();
  CGetRecordDataMap batch;
  for (const std::string& key : {kelp, reef})
    ASSERT_TRUE(a.sync->Sender().WireReference(key, Sync::kActionAll, batch[key]));
  ASSERT_TRUE(inFlight.RecordReferences(batch));
  // Written down: a later run reads it back.
  inFlight.BeginRun();
  EXPECT_FALSE(inFlight.List().Empty(Sync::kItemReference));

  // The service's copy of what was sent, under the service's GUID.
  CGetRecordData kelpCopy = batch[kelp];
  kelpCopy.SetGuid("ref-kelp");
  kelpCopy.SetUpdateSequenceNum("7");
  EXPECT_TRUE(inFlight.AdoptReference(kelpCopy));
  std::uint64_t recnum = 0;
  std::string guid;
  ASSERT_TRUE(library.RecordNumber(kelp, recnum));
  ASSERT_TRUE(library.GuidOfRecnum(recnum, guid));
  EXPECT_EQ(guid, "ref-kelp");

  // Reef is deleted for good before the next run: its copy goes on the service, and the run
  // gets the steps that send it.
  SyncLibrary::RecordListPtr gone;
  ASSERT_TRUE(CLibraryCoreController::create_record_list(gone));
  ASSERT_EQ(gone->AddRecordKey(reef.c_str()), 0);
  ASSERT_EQ(::GetDatabaseExtension()->DeleteRecords(a.db.get(), gone.get()), 0);
  SyncSession& session = a.sync->Session();
  session.steps = {S::kStepActivityFeed};
  CGetRecordData reefCopy = batch[reef];
  reefCopy.SetGuid("ref-reef");
  reefCopy.SetUpdateSequenceNum("8");
  EXPECT_TRUE(inFlight.AdoptReference(reefCopy));
  EXPECT_EQ(inFlight.List().Expunges(Sync::kItemReference), std::vector<std::string>{"ref-reef"});
  EXPECT_EQ(session.steps.front(), S::kStepBeginSend);
  // Once the service has it no more it leaves the list, once.
  EXPECT_TRUE(inFlight.ForgetExpunged(Sync::kItemReference, "ref-reef"));
  EXPECT_FALSE(inFlight.ForgetExpunged(Sync::kItemReference, "ref-reef"));
  // Nothing left to match: another server item is no lost create.
  EXPECT_FALSE(inFlight.AdoptReference(kelpCopy));
  session.steps.clear();
}

TEST_F(SyncInFlightTest, ALostGroupCreateIsTakenBackByNameAndKind) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  SyncInFlight& inFlight = a.sync->InFlight();
  ASSERT_TRUE(inFlight.RecordGroup(fieldwork));
  EXPECT_FALSE(inFlight.RecordGroup("99999"));
  CGetRecordData copy;
  copy.SetType(kChunkGroup);
  copy.SetName("Fieldwork");
  copy.SetGuid("grp-fieldwork");
  copy.SetUpdateSequenceNum("5");
  // Another name is not that create.
  CGetRecordData other = copy;
  other.SetName("Field notes");
  other.SetGuid("grp-other");
  EXPECT_FALSE(inFlight.AdoptGroup(other));
  EXPECT_TRUE(inFlight.AdoptGroup(copy));
  std::string guid;
  ASSERT_TRUE(a.sync->Library().GroupGuid(fieldwork, Sync::kItemGroup, guid));
  EXPECT_EQ(guid, "grp-fieldwork");

  // Another account's creates are nothing of this one's.
  ASSERT_TRUE(inFlight.RecordGroup(fieldwork));
  inFlight.Clear();
  EXPECT_TRUE(inFlight.List().Empty(Sync::kItemGroup));
}

}  // namespace
