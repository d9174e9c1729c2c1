// Local changes sent (SyncSender): what is left to send, a reference as the server receives
// it, and the sending steps against the loopback service, each recording the server's GUIDs.
#include "app/library/controllers/sync/SyncSender.h"

#include "HVServices/IGroup.h"
#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/CGetRecordData.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;
using S = SyncSession;

class SyncSenderTest : public SyncControllerTest {};

TEST_F(SyncSenderTest, EachStepSendsWhatItHasAndTheAnswersRecordTheServersGuids) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);  // signed in, the account's library
  SyncSender& sender = a.sync->Sender();
  EXPECT_EQ(sender.CountLocalChanges(true), 0);
  const std::string kelp = a.Add(L"Kelp forests");
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  const std::string coast = a.WriteSet("", "Coast", {fieldwork});
  ASSERT_FALSE(coast.empty());
  Ovalith::CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(a.Groups()->GetGroup(fieldwork.c_str(), group.Out()), 0);
  ASSERT_EQ(group->AddRecordKey(kelp.c_str()), 0);
  ASSERT_EQ(a.Groups()->StoreGroup(fieldwork.c_str()), 0);
  EXPECT_EQ(sender.CountLocalChanges(true), 3);

  // Nothing to delete; the set, the group, then the reference, each with its GUID after.
  EXPECT_FALSE(sender.Send(S::kStepSendExpungedReferences));
  service.ClearJournal();
  for (const std::int32_t step :
       {S::kStepSendAddedGroupSets, S::kStepSendAddedGroups, S::kStepSendAddedReferences})
    ASSERT_TRUE(Step(a, [&] { return sender.Send(step); })) << step;
  EXPECT_EQ(Functions(), (Calls{"ReferenceStore.createGroupSet", "ReferenceStore.createGroup",
                                "ReferenceStore.createReference"}));
  SyncLibrary& library = a.sync->Library();
  std::string setGuid, groupGuid, referenceGuid;
  ASSERT_TRUE(library.GroupGuid(coast, Sync::kItemGroupSet, setGuid));
  ASSERT_TRUE(library.GroupGuid(fieldwork, Sync::kItemGroup, groupGuid));
  std::uint64_t recnum = 0;
  ASSERT_TRUE(library.RecordNumber(kelp, recnum));
  ASSERT_TRUE(library.GuidOfRecnum(recnum, referenceGuid));
  // The group went with its set, the reference with its group.
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    auto& stored = account.LibraryOf(libraryId);
    ASSERT_EQ(stored.groups.count(groupGuid), 1u);
    EXPECT_EQ(stored.groups.at(groupGuid).parentGuid, setGuid);
  });
  CGetRecordData wire;
  ASSERT_TRUE(sender.WireReference(kelp, Sync::kActionAll, wire));
  std::string named;
  ASSERT_TRUE(wire.GetGroupGuids(named, 0));
  EXPECT_EQ(named, groupGuid);
  EXPECT_FALSE(wire.GetDeleted());
  // Sent: nothing is left of them.
  for (const std::int32_t step :
       {S::kStepSendAddedGroupSets, S::kStepSendAddedGroups, S::kStepSendAddedReferences})
    EXPECT_FALSE(sender.Send(step)) << step;

  // A deletion goes by GUID, and the tracking goes with the answer.
  ASSERT_TRUE(a.Groups()->DeleteGroup(fieldwork.c_str()) == 0);
  ASSERT_GT(sender.CountLocalChanges(true), 0);
  ASSERT_TRUE(Step(a, [&] { return sender.Send(S::kStepSendExpungedGroups); }));
  EXPECT_FALSE(library.GuidExists(groupGuid));
  EXPECT_FALSE(sender.Send(S::kStepSendExpungedGroups));
}

}  // namespace
