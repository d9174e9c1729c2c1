// The server's items taken in (SyncReceiver): the queue of fetched items applied one at a
// time, and a queued item that is no reference leaving the resource step.
#include "app/library/controllers/sync/SyncReceiver.h"

#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/CGetRecordData.h"

namespace {

using namespace synclib;
using S = SyncSession;

class SyncReceiverTest : public SyncControllerTest {};

CGetRecordData receivedItem(SyncChunkType type, const char* guid, const char* name,
                            const char* usn) {
  CGetRecordData item;
  item.SetType(type);
  item.SetGuid(guid);
  item.SetName(name);
  item.SetUpdateSequenceNum(usn);
  return item;
}

TEST_F(SyncReceiverTest, TheQueuedItemsAreAppliedOneAtATime) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSession& session = a.sync->Session();
  SyncReceiver& receiver = a.sync->Receiver();
  session.type = S::kSyncTypeIncremental;
  session.steps = {S::kStepApplyGroups};
  CGetRecordData dunes = receivedItem(kChunkGroup, "grp-dunes", "Dunes", "4");
  dunes.SetParentGuid("set-coast");
  session.chunks = {receivedItem(kChunkGroupSet, "set-coast", "Coast", "3"), dunes,
                    receivedItem(kChunkExpungedGroup, "grp-dunes", "", "5")};
  EXPECT_TRUE(receiver.ApplyNext());
  EXPECT_EQ(a.SetsByName().count("Coast"), 1u);
  EXPECT_TRUE(receiver.ApplyNext());
  EXPECT_EQ(a.SetsByName().at("Coast"), std::vector<std::string>{"Dunes"});
  // The last item leaves the queue empty.
  EXPECT_FALSE(receiver.ApplyNext());
  EXPECT_TRUE(session.chunks.empty());
  EXPECT_TRUE(a.GroupId("Dunes").empty());
  EXPECT_TRUE(a.SetsByName().at("Coast").empty());
  EXPECT_EQ(session.heldUsn, -1);

  // A deletion of an item this library never had passes.
  session.chunks = {receivedItem(kChunkExpungedGroup, "grp-never", "", "6")};
  EXPECT_FALSE(receiver.ApplyNext());
  EXPECT_EQ(session.heldUsn, -1);
  session.steps.clear();
}

TEST_F(SyncReceiverTest, AQueuedItemThatIsNoReferenceHasNoResourcesToFetch) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSession& session = a.sync->Session();
  SyncReceiver& receiver = a.sync->Receiver();
  session.chunks = {receivedItem(kChunkGroup, "grp-dunes", "Dunes", "4")};
  // A check leaves it; the step itself drops it.
  EXPECT_FALSE(receiver.FetchNextResource(true));
  EXPECT_EQ(session.chunks.size(), 1u);
  EXPECT_FALSE(receiver.FetchNextResource(false));
  EXPECT_TRUE(session.chunks.empty());
}

}  // namespace
