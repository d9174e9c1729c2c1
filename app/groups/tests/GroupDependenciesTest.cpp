// Agents and dependencies of derived groups over a real library, with the idle queue
// driven turn by turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupAgent.h"
#include "app/groups/CGroupDependencyManager.h"
#include "app/groups/CGroupRuleCallback.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/IdleTasks.h"
#include "pf/test/TempDir.h"

namespace {

using Ovalith::CBasePtr;

// Stands between the dependency manager and the library. Code that runs a group asks it for the
// database and for groups by id, and Completed logs every finished run as "id result", so the
// tests can count recalculations.
class SetCallback : public CGroupRuleCallback {
 public:
  explicit SetCallback(HVServices::IDatabase* db) : m_db(db) {}
  bool GetDatabase(HVServices::IDatabase** database) override {
    // The pointer handed out carries its own reference, which the caller releases; m_db keeps the
    // one it already holds.
    m_db->AddRef();
    *database = m_db.get();
    return true;
  }
  // The group store is fetched on each call, since only the database is held. The && keeps
  // GetGroup from being called on a null store when GetGroups fails.
  bool GetGroup(const char* id, HVServices::IGroup** group) override {
    CBasePtr<HVServices::IGroups> groups;
    return m_db->GetGroups(groups.Out()) == 0 && groups->GetGroup(id, group) == 0;
  }
  void GetSelectedRecords(HVServices::IRecordList** records) override { *records = nullptr; }
  void Completed(const char* id, HVServices::IRecordList*, std::int16_t result) override {
    runs.push_back(std::string(id) + " " + std::to_string(result));
  }
  std::vector<std::string> runs;

 private:
  CBasePtr<HVServices::IDatabase> m_db;
};

// Each test gets a new library with four one-field records, and names records by their index in
// keys rather than by the keys the library hands out.
class GroupDependenciesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Deps.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    // The order of titles fixes the indexes used in all member lists: Kelp 0, Reef 1, Tide 2, Vent
    // 3.
    for (const wchar_t* title : {L"Kelp", L"Reef", L"Tide", L"Vent"}) {
      CBasePtr<Refloom::IParsedRecord> record;
      ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
      HVServices::IFormatServiceCallback::TextAttributes plain{};
      ASSERT_EQ(record->BeginField(3), 0);
      ASSERT_EQ(record->AddFieldText(3, title, plain), 0);
      ASSERT_EQ(record->EndField(3), 0);
      CBasePtr<HVServices::IString> key;
      ASSERT_EQ(record->Save(0, key.Out()), 0);
      keys.push_back(key->c_str());
    }
    // The idle queue is global, so a task left over from an earlier test would add turns to what
    // pass() counts.
    apptest::RemoveAllIdleTasks();
  }
  void TearDown() override {
    // The manager was built on the raw groups pointer, so it goes before that reference is
    // dropped, and both go before the library closes.
    manager.reset();
    groups = nullptr;
    // googletest calls TearDown even when an ASSERT in SetUp failed, so db may still be null here.
    if (db) (void)db->Close();
  }
  CBasePtr<HVServices::IRecordList> listOf(std::vector<int> which) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    for (int i : which)
      EXPECT_EQ(list->AddRecordKey(keys[static_cast<std::size_t>(i)].c_str()), 0);
    return list;
  }
  // Creates a group in the library and returns its id as text. An empty setSearch leaves
  // SET_SEARCH unset, which groups that refer to each other need: their ids exist only once all of
  // them are created.
  std::string make(const char* name, std::int32_t type, std::vector<int> members,
                   const std::string& setSearch = "") {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup(name, type, listOf(members).get(), group.Out()), 0);
    if (!setSearch.empty()) {
      EXPECT_EQ(group->SetProperty("SET_SEARCH", setSearch.c_str()), 0);
    }
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id->c_str();
  }
  // Builds the stored text of a set search over two group ids. As the first test shows, the result
  // holds the records the two groups share: {0, 1} with {1, 2} gives {1}.
  static std::string both(const std::string& a, const std::string& b) {
    Common::CSetSearchQuery query;
    EXPECT_TRUE(query.add_term(20000, a));
    EXPECT_TRUE(query.add_term(20000, b));
    std::string text;
    EXPECT_TRUE(query.get_query(text));
    return text;
  }
  // Reads the group from the library again and turns its record keys back into indexes. A key that
  // is not in keys would show up as 4, one past the last index.
  std::vector<int> membersOf(const std::string& id) {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->GetGroup(id.c_str(), group.Out()), 0);
    std::vector<int> out;
    // A failed EXPECT does not end the function, so the check on group keeps a failed lookup from
    // dereferencing null; the result is then empty.
    for (std::int64_t i = 0; group && i < group->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      EXPECT_EQ(group->GetRecordKey(i, key.Out()), 0);
      out.push_back(
          static_cast<int>(std::find(keys.begin(), keys.end(), key->c_str()) - keys.begin()));
    }
    // Sorted, so that comparisons do not depend on the order in which the group stores its
    // records.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Brings parked tasks back, then runs turns until no task is active, and returns how many it
  // took. A result of 100 means the queue never drained.
  int pass() {
    gIdleTasks.ResetIdleTasks();
    int turns = 0;
    while (!gIdleTasks.ActiveTasks().empty() && turns < 100) {
      gIdleTasks.DoIdleTasks();
      ++turns;
    }
    return turns;
  }
  // Registers all groups before the single call to FinalizeRegistry. A failed ASSERT here leaves
  // only this helper, so the calling test would go on without a finalized registry.
  void registerAll(SetCallback& callback, std::vector<std::string> ids) {
    manager = std::make_unique<CGroupDependencyManager>(groups.get());
    for (const std::string& id : ids)
      ASSERT_TRUE(manager->RegisterGroup(id, &callback));
    manager->FinalizeRegistry();
  }

  // Declared first and so destroyed last, after the pointers to the library that lies in it.
  pf::test::TempDir dir{"group-deps"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  std::vector<std::string> keys;
  std::unique_ptr<CGroupDependencyManager> manager;
};

TEST_F(GroupDependenciesTest, ACombinationGroupFollowsTheGroupsItIsBuiltFrom) {
  const std::string a = make("A", 3, {0, 1});
  const std::string b = make("B", 3, {1, 2});
  // A holds Kelp and Reef, B holds Reef and Tide, so the combination must come out as Reef alone,
  // index 1.
  const std::string c = make("A and B", 8, {}, both(a, b));
  SetCallback callback(db.get());
  registerAll(callback, {a, b, c});
  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(membersOf(c), (std::vector<int>{1}));
  // The answer is about groups that depend on this one: C is built from A, while nothing is built
  // from C.
  EXPECT_TRUE(manager->HasHardDependencies(a));
  EXPECT_FALSE(manager->HasHardDependencies(c));

  // Records join A; A's report reaches C, which runs once however many reports came.
  CBasePtr<HVServices::IGroup> groupA;
  ASSERT_EQ(groups->GetGroup(a.c_str(), groupA.Out()), 0);
  ASSERT_EQ(groupA->Union(listOf({2}).get()), 0);
  ASSERT_TRUE(manager->ReportChange(a, CGroupAgent::kRecordsAdded));
  ASSERT_TRUE(manager->ReportChange(a, CGroupAgent::kRecordsAdded));
  EXPECT_EQ(pass(), 1);
  // A is now {0, 1, 2} and B still {1, 2}, so they share {1, 2}.
  EXPECT_EQ(membersOf(c), (std::vector<int>{1, 2}));

  // A trigger does not start a group built from others.
  manager->TriggerAllRules(nullptr);
  EXPECT_EQ(pass(), 0);

  // A deleted provider: C drops it and runs again; A's agent is gone.
  ASSERT_TRUE(manager->ReportChange(a, CGroupAgent::kDeleted));
  EXPECT_EQ(manager->Agent(a), nullptr);
  EXPECT_FALSE(manager->Agent(c)->HasProvider(a));
  EXPECT_EQ(pass(), 1);
  // Registering again keeps one agent.
  EXPECT_TRUE(manager->RegisterGroup(b, &callback));
  // One run after registration, one for the two reports on A together, and one after A's deletion;
  // the trigger added none.
  EXPECT_EQ(callback.runs.size(), 3u);
}

TEST_F(GroupDependenciesTest, CircularAndSelfReferencesStopTheirTasks) {
  const std::string d = make("D", 8, {});
  const std::string e = make("E", 8, {});
  const std::string f = make("F", 8, {});
  const std::string plain = make("Plain", 3, {0});
  CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->GetGroup(d.c_str(), group.Out()), 0);
  // The searches are set only now because each needs the other group's id: D is built from E and
  // Plain, E from D and Plain, and F from itself and Plain.
  ASSERT_EQ(group->SetProperty("SET_SEARCH", both(e, plain).c_str()), 0);
  ASSERT_EQ(groups->GetGroup(e.c_str(), group.Out()), 0);
  ASSERT_EQ(group->SetProperty("SET_SEARCH", both(d, plain).c_str()), 0);
  ASSERT_EQ(groups->GetGroup(f.c_str(), group.Out()), 0);
  ASSERT_EQ(group->SetProperty("SET_SEARCH", both(f, plain).c_str()), 0);
  SetCallback callback(db.get());
  registerAll(callback, {d, e, f, plain});
  // One of the pair could not take the other as provider; the group built from itself
  // never becomes its own provider.
  const bool dStopped = manager->Agent(d)->Task()->IsStopped();
  const bool eStopped = manager->Agent(e)->Task()->IsStopped();
  // Exactly one of the two is stopped; the test does not fix which.
  EXPECT_TRUE(dStopped != eStopped);
  EXPECT_TRUE(manager->Agent(f)->Task()->IsStopped());
  EXPECT_FALSE(manager->Agent(f)->HasProvider(f));
  // The idle loop ends: nothing queues itself again.
  EXPECT_LT(pass(), 10);
  // pass() first brings parked tasks back, so zero turns means that none was waiting there either.
  EXPECT_EQ(pass(), 0);
  // Plain is named in all three searches, so a change to it is the case most likely to set the
  // circle going again.
  ASSERT_TRUE(manager->ReportChange(plain, CGroupAgent::kRecordsAdded));
  EXPECT_LT(pass(), 10);
  EXPECT_EQ(pass(), 0);
}

TEST_F(GroupDependenciesTest, TriggersCarryTheirHintToSmartAndRuleGroups) {
  const std::string smart = make("Smart", 4, {});
  CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->GetGroup(smart.c_str(), group.Out()), 0);
  // With case matching off, "t" is found in Tide and Vent but in neither Kelp nor Reef.
  const std::string search =
      "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
      "<UseIndexes>0</UseIndexes><RecNumOptional>0</RecNumOptional>"
      "<FlatQuery>('Title' CONTAINS [t])</FlatQuery></OZQuery>";
  SetCallback callback(db.get());
  registerAll(callback, {smart});
  EXPECT_TRUE(manager->Agent(smart)->Task()->IsStopped());  // no search yet
  // The property goes in before the report, so the search is already in the library when the task
  // is revived.
  ASSERT_EQ(group->SetProperty("SEARCH", search.c_str()), 0);
  // The definition changed: the stopped task comes back and computes the group.
  ASSERT_TRUE(manager->ReportChange(smart, CGroupAgent::kDefinitionChanged));
  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(membersOf(smart), (std::vector<int>{2, 3}));  // Tide, Vent
  manager->TriggerAllRules(keys[0].c_str());
  EXPECT_EQ(pass(), 1);
  // One run came from the changed definition and one from the trigger; the stopped task had none
  // before that.
  EXPECT_EQ(callback.runs.size(), 2u);
}

}  // namespace
