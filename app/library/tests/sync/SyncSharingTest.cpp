// The groups others share with the account (SyncSharing): listed by the loopback service into
// the map the bag names, and posted to the groups pane.
#include "app/library/controllers/sync/SyncSharing.h"

#include "app/library/tests/SyncControllerTestSupport.h"

namespace {

using namespace synclib;

// The fixture adds nothing to its base; it only gives these tests a suite name of their own.
class SyncSharingTest : public SyncControllerTest {};

TEST_F(SyncSharingTest, TheSharedGroupsAreListedIntoTheBagsMapAndPostedToTheGroupsPane) {
  service.WithAccount([](SyncTestService::SyncTestAccount& account) {
    // The group belongs to a second user and is shared with kUser, so the one entry expected below
    // can only come from sharing.
    account.AddUser("ode@example.net", "estuary-7", "uid-ode", "Ode Brandvik");
    auto& library = account.LibraryOf("uid-ode");
    library.ownerUid = "uid-ode";
    auto& tide = library.groups["g-tide"];
    tide.guid = "g-tide";
    tide.name = "Tide Pools";
    tide.sharedWith[kUser] = true;
  });
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncSharing& sharing = a.sync->Sharing();
  Credentials(a);
  service.ClearJournal();
  void* named = nullptr;
  ASSERT_EQ(a.sync->Details()->GetInfo(Transfer::kSharedGroupMap, &named), 0);
  EXPECT_EQ(named, &sharing.Groups());
  ASSERT_TRUE(Step(a, [&] {
    // The handler only lets the call succeed. The groups reach Groups() through the pointer in the
    // bag, which the check above shows to be the same map.
    a.sync->Session().Call(OZWebSync::kListSharedGroups,
                           [](Transfer::ITransferDetails*) { return true; });
    return true;
  }));
  ASSERT_EQ(sharing.Groups().size(), 1u);
  EXPECT_EQ(sharing.Groups().begin()->second.name, L"Tide Pools");

  // Nothing takes them until the groups pane listens.
  EXPECT_FALSE(sharing.PostGroups());
  std::vector<std::size_t> posted;
  ASSERT_TRUE(a.groups->Listen(Controller::BusMsg::kPostToAutoGroups));
  // The pane's earlier handler is copied before it is replaced and still answers all other
  // messages.
  auto answer = a.groups->onMessage;
  a.groups->onMessage = [&](std::int64_t code, ParameterVector* p) -> std::int64_t {
    // Only a message whose second parameter points to this very map counts; a copy with the same
    // groups would go to the old handler.
    if (code == Controller::BusMsg::kPostToAutoGroups && p && p->size() >= 2 &&
        Controller::Wire::Pointer<const SyncSharing::GroupMap>((*p)[1]) == &sharing.Groups()) {
      posted.push_back(sharing.Groups().size());
      return 1;
    }
    return answer(code, p);
  };
  EXPECT_TRUE(sharing.PostGroups());
  EXPECT_EQ(posted, std::vector<std::size_t>{1});
}

}  // namespace
