// Local changes sent (SyncSender): what is left to send, a reference as the server receives
// it, and the sending steps against the loopback service, each recording the server's GUIDs.
#include "app/library/controllers/sync/SyncSender.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "HVServices/IGroup.h"
#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "pf/Dispatch.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;
using S = SyncSession;

class SyncSenderTest : public SyncControllerTest {
 protected:
  // A run's new references go out 100 a call: these make two whole batches and a part.
  static constexpr std::size_t kReferences = 250;
  static constexpr std::size_t kBatch = 100;
  static constexpr std::size_t kBatches = 3;
  static constexpr char kCreate[] = "ReferenceStore.createReference";

  static std::vector<std::string> AddReferences(Side& side, std::size_t count) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
      keys.push_back(side.Add(L"Tide pool survey " + std::to_wstring(i)));
    return keys;
  }
  std::size_t CreatesSeen() { return FunctionCounts(kCreate).size(); }
  // Waits until the service has seen this many creates.
  bool WaitForCreates(std::size_t count) {
    return WaitUntil([&] { return CreatesSeen() >= count; });
  }
  // The GUIDs the library recorded for the references.
  static std::set<std::string> RecordedGuids(Side& side, const std::vector<std::string>& keys) {
    std::set<std::string> guids;
    SyncLibrary& library = side.sync->Library();
    for (const std::string& key : keys) {
      std::uint64_t recnum = 0;
      std::string guid;
      if (library.RecordNumber(key, recnum) && library.GuidOfRecnum(recnum, guid) && !guid.empty())
        guids.insert(guid);
    }
    return guids;
  }
  std::set<std::string> ServiceGuids() {
    std::set<std::string> guids;
    service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
      for (const auto& [guid, reference] : account.LibraryOf(libraryId).references)
        guids.insert(guid);
    });
    return guids;
  }
  // Calls `each` as the library records the service's answer for each sent reference (the
  // progress steps while the references are sent), with how many it has recorded before.
  void OnEachAnswerWritten(Side& side, std::size_t references,
                           const std::function<void(std::size_t)>& each) {
    auto written = std::make_shared<std::size_t>(0);
    side.window->heard = [this, each, written, references](std::int64_t code, ParameterVector* p) {
      const auto progress = Controller::ProgressMsg::Unpack(p);
      if (code != Controller::ProgressMsg::kCode || !progress ||
          progress->operation != Controller::ProgressMsg::kStep || CreatesSeen() == 0 ||
          *written >= references)
        return;
      each((*written)++);
    };
  }
};

TEST_F(SyncSenderTest, EachStepSendsWhatItHasAndTheAnswersRecordTheServersGuids) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);  // signed in, the account's library
  SyncSender& sender = a.sync->Sender();
  EXPECT_EQ(sender.CountLocalChanges(true), 0);
  EXPECT_FALSE(sender.HasLocalChanges());
  const std::string kelp = a.Add(L"Kelp forests");
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  const std::string coast = a.WriteSet("", "Coast", {fieldwork});
  ASSERT_FALSE(coast.empty());
  Ovalith::CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(a.Groups()->GetGroup(fieldwork.c_str(), group.Out()), 0);
  ASSERT_EQ(group->AddRecordKey(kelp.c_str()), 0);
  ASSERT_EQ(a.Groups()->StoreGroup(fieldwork.c_str()), 0);
  EXPECT_EQ(sender.CountLocalChanges(true), 3);
  EXPECT_TRUE(sender.HasLocalChanges());  // new ones only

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

// While the library writes the answers of one batch of new references, the next batch's
// request is already with the service.
TEST_F(SyncSenderTest, TheNextBatchIsUnderWayWhileTheLibraryWritesTheAnswersOfTheOneBefore) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  const std::vector<std::string> keys = AddReferences(a, kReferences);
  std::vector<std::size_t> seen;  // the creates the service had as each answer was written
  bool waited = true;
  OnEachAnswerWritten(a, kReferences, [&](std::size_t written) {
    const std::size_t batch = written / kBatch;
    if (waited) waited = WaitForCreates(std::min(batch + 2, kBatches));
    seen.push_back(CreatesSeen());
  });
  alerts.clear();
  (void)Run(a);
  a.window->heard = nullptr;
  EXPECT_TRUE(alerts.empty());
  ASSERT_EQ(seen.size(), kReferences);
  for (std::size_t i = 0; i < kReferences; ++i)
    ASSERT_GE(seen[i], std::min(i / kBatch + 2, kBatches)) << "answer " << i;
  // Each reference went once, and the library holds the service's GUID of each.
  EXPECT_EQ(FunctionCounts(kCreate), (std::vector<std::size_t>{kBatch, kBatch, 50}));
  const std::set<std::string> recorded = RecordedGuids(a, keys);
  EXPECT_EQ(recorded.size(), kReferences);
  EXPECT_EQ(recorded, ServiceGuids());
  EXPECT_EQ(a.sync->Sender().CountLocalChanges(true), 0);
}

// A reference edited after its batch was read, while the batch is under way or its answers
// wait for the next batch's call: its edit could not be tracked without a GUID, so it goes as
// a change once the answer gives it one, and the service ends with the edited version.
TEST_F(SyncSenderTest, AReferenceEditedWhileItsBatchIsUnderWayGoesAgainAsAChange) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  const std::vector<std::string> keys = AddReferences(a, kReferences);
  const std::string& edited = keys[kBatch + kBatch / 2];
  bool editing = false;
  OnEachAnswerWritten(a, kReferences, [&](std::size_t written) {
    if (written != 0) return;
    // The second batch was read and is under way; the edit comes in a turn of its own, as
    // the user's would.
    ASSERT_TRUE(WaitForCreates(2));
    editing = true;
    pf::dispatch::main().async([&] { a.SetTitle(edited, L"Tide pool survey, revised"); });
  });
  alerts.clear();
  (void)Run(a);
  a.window->heard = nullptr;
  EXPECT_TRUE(alerts.empty());
  ASSERT_TRUE(editing);
  EXPECT_EQ(a.Field(edited, Fields::kTitle), L"Tide pool survey, revised");
  EXPECT_EQ(a.sync->Sender().CountLocalChanges(true), 0);
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(b);
  const std::vector<std::wstring> titles = b.Titles();
  EXPECT_EQ(titles.size(), kReferences);
  EXPECT_NE(std::find(titles.begin(), titles.end(), L"Tide pool survey, revised"), titles.end());
}

// A reference edited while the call sending its change is under way: the answer clears what
// was sent, not the edit, which goes with the run after.
TEST_F(SyncSenderTest, AReferenceEditedWhileItsChangeIsUnderWayGoesAgain) {
  using Kind = SyncTestService::ScriptedFault::Kind;
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string key = a.Add(L"Mudflat census");
  (void)Run(a);
  a.SetTitle(key, L"Mudflat census, second count");
  service.Script({Kind::hold, "ReferenceStore.updateReference"});
  Common::Preferences::strSyncLibraryPath = L"";
  service.ClearJournal();
  ParameterVector p = Controller::DoMenuItemMsg{Controller::MenuId::kSync}.Pack();
  (void)a.groups->Message(Controller::DoMenuItemMsg::kCode, &p, false);
  for (int i = 0; i < 20000 && service.Held() == 0; ++i) {
    (void)CIdleTaskManager::Instance().DoIdleTasks();
    (void)runtime.driver().runDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(service.Held(), 1u);
  a.SetTitle(key, L"Mudflat census, third count");
  service.Release();
  Settle(a);
  EXPECT_EQ(a.sync->Sender().CountLocalChanges(true), 0);
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(b);
  EXPECT_EQ(b.Titles(), std::vector<std::wstring>{L"Mudflat census, third count"});
}

// A call that fails, or a cancel, while the next batch is under way: the library holds the
// answers of whole batches only, none the service did not give, and the next run sends each
// reference the service lacks, once.
TEST_F(SyncSenderTest, AFailureOrACancelWhileTheNextBatchIsUnderWayLeavesWholeBatches) {
  using Kind = SyncTestService::ScriptedFault::Kind;
  constexpr std::size_t kMore = 350;  // four batches
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "the third call's answer lost");
    Side& side = cancel ? b : a;
    service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
      account.LibraryOf(libraryId).references.clear();
    });
    side.Open(service.Url());
    ASSERT_FALSE(HasFatalFailure());
    (void)Run(side);
    const std::vector<std::string> keys = AddReferences(side, kMore);
    SyncSession& session = side.sync->Session();
    OnEachAnswerWritten(side, kMore, [&](std::size_t written) {
      if (written != 0) return;
      // The second batch is under way as the first one's answers are written.
      ASSERT_TRUE(WaitForCreates(2));
      if (cancel) {
        session.closing = true;
        CSyncTask::CancelAll();
      } else {
        service.Script({Kind::lostAnswer, kCreate});
      }
    });
    alerts.clear();
    (void)Run(side);
    side.window->heard = nullptr;
    session.closing = false;
    const std::set<std::string> recorded = RecordedGuids(side, keys);
    EXPECT_EQ(recorded.size() % kBatch, 0u);
    EXPECT_GE(recorded.size(), kBatch);
    const std::set<std::string> held = ServiceGuids();
    EXPECT_TRUE(std::includes(held.begin(), held.end(), recorded.begin(), recorded.end()));
    if (cancel) {
      EXPECT_TRUE(alerts.empty());
      EXPECT_LE(CreatesSeen(), 2u);
    } else {
      // The third call was stored and its answer lost; the fourth batch, read while it was
      // under way, never went.
      EXPECT_FALSE(alerts.empty());
      EXPECT_EQ(recorded.size(), 2 * kBatch);
      EXPECT_EQ(held.size(), 3 * kBatch);
      EXPECT_EQ(CreatesSeen(), 3u);
    }

    alerts.clear();
    (void)Run(side);
    EXPECT_TRUE(alerts.empty());
    if (!cancel) {
      EXPECT_EQ(FunctionCounts(kCreate), std::vector<std::size_t>{50});
    }
    EXPECT_EQ(RecordedGuids(side, keys).size(), kMore);
    EXPECT_EQ(RecordedGuids(side, keys), ServiceGuids());
    EXPECT_EQ(side.sync->Sender().CountLocalChanges(true), 0);
    side.Close();
  }
}

}  // namespace
