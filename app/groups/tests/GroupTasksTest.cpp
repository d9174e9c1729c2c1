// The recalculation tasks of derived groups, run by a deterministic idle driver over a
// real library: the idle queue is driven turn by turn, nothing waits on time.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IRequest.h"
#include "HVServices/IRuleCallback.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupRecordStamps.h"
#include "Refloom/IGroupsExtension.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupRuleCallback.h"
#include "app/groups/CGroupRuleTask.h"
#include "app/groups/CSmartGroupTask.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/IdleTasks.h"
#include "pf/test/TempDir.h"

namespace {

using Ovalith::CBasePtr;

// The set side of the tasks: the library, its groups, and the finished runs.
class LibraryCallback : public CGroupRuleCallback {
 public:
  explicit LibraryCallback(HVServices::IDatabase* db) : m_db(db) {}
  bool GetDatabase(HVServices::IDatabase** database) override {
    m_db->AddRef();
    *database = m_db.get();
    return true;
  }
  bool GetGroup(const char* id, HVServices::IGroup** group) override {
    CBasePtr<HVServices::IGroups> groups;
    return m_db->GetGroups(groups.Out()) == 0 && groups->GetGroup(id, group) == 0;
  }
  void GetSelectedRecords(HVServices::IRecordList** records) override { *records = nullptr; }
  void Completed(const char* id, HVServices::IRecordList*, std::int16_t result) override {
    completed.push_back(std::string(id) + " " + std::to_string(result));
  }
  std::vector<std::string> completed;

 private:
  CBasePtr<HVServices::IDatabase> m_db;
};

// The idle loop, one turn at a time.
struct IdleDriver {
  // Runs one idle pass: the parked tasks come back, then turns until none is active.
  int pass(int limit = 100) {
    gIdleTasks.ResetIdleTasks();
    int turns = 0;
    while (!gIdleTasks.ActiveTasks().empty() && turns < limit) {
      gIdleTasks.DoIdleTasks();
      ++turns;
    }
    return turns;
  }
  bool queued(CIdleTask* task) const {
    const auto& a = gIdleTasks.ActiveTasks();
    const auto& p = gIdleTasks.ParkedTasks();
    return std::find(a.begin(), a.end(), task) != a.end() ||
           std::find(p.begin(), p.end(), task) != p.end();
  }
};

class GroupTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Tasks.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    stamps = static_cast<Refloom::IGroupRecordStamps*>(
        GetRequest()->GetExtension(HVServices::ExtensionID::kGroupStamps));
    ASSERT_TRUE(stamps);
    // A clean idle queue for each test.
    apptest::RemoveAllIdleTasks();
  }
  void TearDown() override {
    groups = nullptr;
    if (db) (void)db->Close();
  }

  // Imports n records; every third has "Tide" in its title.
  void addRecords(int n) {
    std::string ris;
    for (int i = 0; i < n; ++i)
      ris += "TY  - JOUR\nTI  - " + std::string(i % 3 == 0 ? "Tide " : "Reef ") +
             std::to_string(i) + "\nAU  - Marlowe, Ines\nPY  - 2020\nER  - \n\n";
    const auto file = dir.path() / ("records-" + std::to_string(n) + ".ris");
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(ris.c_str(), f);
    std::fclose(f);
    auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
        GetRequest()->GetService(HVServices::ServiceID::kImportTranslation));
    auto* importer = dynamic_cast<Refloom::IImporter*>(
        GetRequest()->GetExtension(HVServices::ExtensionID::kImporter));
    ASSERT_TRUE(translation && importer);
    CBasePtr<HVServices::IString> result;
    ASSERT_EQ(
        importer->ImportFile(translation, Refloom::ImportType::kRIS, file.wstring().c_str(), L"",
                             L"No Translation", nullptr, db.get(), nullptr, result.Out()),
        0);
    ASSERT_EQ(
        importer->ImportRead(translation, db.get(), 0, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
  }
  std::string smartGroup(const char* search) {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup("Tides", 4, nullptr, group.Out()), 0);
    if (search) {
      EXPECT_EQ(group->SetProperty("SEARCH", search), 0);
    }
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id->c_str();
  }
  std::int64_t members(const std::string& id) {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->GetGroup(id.c_str(), group.Out()), 0);
    return group ? group->GetCount() : -1;
  }
  bool current(const std::string& id) {
    bool is = false;
    EXPECT_EQ(stamps->IsStampCurrent(groups.get(), id.c_str(), &is), 0);
    return is;
  }

  static std::string tideSearch() {
    return "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
           "<UseIndexes>0</UseIndexes><RecNumOptional>0</RecNumOptional>"
           "<FlatQuery>('Title' CONTAINS [tide])</FlatQuery></OZQuery>";
  }

  pf::test::TempDir dir{"group-tasks"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  Refloom::IGroupRecordStamps* stamps = nullptr;
  IdleDriver idle;
};

TEST_F(GroupTasksTest, ALibraryOf1024RecordsIsSearchedInOneTurn) {
  addRecords(1024);
  const std::string id = smartGroup(tideSearch().c_str());
  LibraryCallback callback(db.get());
  CSmartGroupTask task(id, &callback);
  EXPECT_TRUE(idle.queued(&task));
  EXPECT_EQ(idle.pass(), 1);
  EXPECT_EQ(members(id), 342);  // 0, 3, ..., 1023
  EXPECT_TRUE(current(id));
  EXPECT_FALSE(idle.queued(&task));
  EXPECT_EQ(callback.completed, (std::vector<std::string>{id + " 0"}));
}

TEST_F(GroupTasksTest, ALibraryOfMoreThanABatchTakesATurnABatchAndIsStampedAfterTheLast) {
  addRecords(1025);
  const std::string id = smartGroup(tideSearch().c_str());
  LibraryCallback callback(db.get());
  CSmartGroupTask task(id, &callback);
  gIdleTasks.ResetIdleTasks();
  gIdleTasks.DoIdleTasks();
  // After the first batch: not yet current, the task first in line for the next turn.
  EXPECT_FALSE(current(id));
  EXPECT_TRUE(task.IsPriority());
  ASSERT_FALSE(gIdleTasks.ActiveTasks().empty());
  EXPECT_EQ(gIdleTasks.ActiveTasks().front(), &task);
  EXPECT_LT(members(id), 342);  // the tides of the first batch only
  EXPECT_TRUE(callback.completed.empty());
  // Every record of the library is searched once over the turns that follow.
  int turns = 1;
  for (; idle.queued(&task) && turns < 2000; ++turns) {
    EXPECT_FALSE(current(id));
    gIdleTasks.DoIdleTasks();
  }
  EXPECT_GT(turns, 2);
  EXPECT_EQ(members(id), 342);  // 0, 3, ..., 1023; record 1024 is a reef
  EXPECT_TRUE(current(id));
  EXPECT_EQ(callback.completed, (std::vector<std::string>{id + " 0"}));

  // A current stamp: queued again without a change, it completes without a search.
  task.StartIdling();
  EXPECT_EQ(idle.pass(), 1);
  EXPECT_EQ(callback.completed.size(), 2u);
  EXPECT_EQ(members(id), 342);
}

TEST_F(GroupTasksTest, AChangedRecordIsSearchedAloneAndLeavesTheGroup) {
  addRecords(30);
  const std::string id = smartGroup(tideSearch().c_str());
  LibraryCallback callback(db.get());
  CSmartGroupTask task(id, &callback);
  EXPECT_EQ(idle.pass(), 1);
  ASSERT_EQ(members(id), 10);

  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  CBasePtr<HVServices::IGroup> other;
  ASSERT_EQ(groups->CreateGroup("Other", 3, nullptr, other.Out()), 0);
  EXPECT_TRUE(current(id));  // group work leaves it current
  // "Tide 0" goes to the trash: the stamp is no longer current, and the hint
  // names the one record to search again.
  CBasePtr<HVServices::IRecordList> one, moved;
  ASSERT_EQ(all->CopyRange(0, 1, one.Out()), 0);
  ASSERT_EQ(db->MoveToTrash(one.get(), moved.Out(), false), 0);
  EXPECT_FALSE(current(id));
  CBasePtr<HVServices::IString> trashedKey;
  ASSERT_EQ(one->GetRecordKey(0, trashedKey.Out()), 0);
  task.HintForExecute(trashedKey->c_str());
  task.StartIdling();
  EXPECT_EQ(idle.pass(), 1);
  EXPECT_EQ(members(id), 9);  // the trashed tide is no longer found
  EXPECT_TRUE(current(id));
}

TEST_F(GroupTasksTest, ABlockedTaskIsParkedNotSpun) {
  addRecords(3);
  const std::string id = smartGroup(tideSearch().c_str());
  LibraryCallback callback(db.get());
  struct BlockedTask : CSmartGroupTask {
    using CSmartGroupTask::CSmartGroupTask;
    bool IsBlocked() override {
      ++asked;
      return blocked;
    }
    bool blocked = true;
    int asked = 0;
  } task(id, &callback);
  // Each idle pass asks once and parks it; the loop does not come back to it.
  EXPECT_EQ(idle.pass(), 1);
  EXPECT_EQ(idle.pass(), 1);
  EXPECT_EQ(task.asked, 2);
  EXPECT_TRUE(idle.queued(&task));
  EXPECT_TRUE(callback.completed.empty());
  task.blocked = false;
  EXPECT_EQ(idle.pass(), 1);
  EXPECT_EQ(callback.completed, (std::vector<std::string>{id + " 0"}));
  // The library's own answer: ready while no change is under way.
  CSmartGroupTask plain(id, &callback);
  EXPECT_FALSE(plain.IsBlocked());
}

TEST_F(GroupTasksTest, ASmartGroupWithoutASearchStopsAndARuleChangeRevivesIt) {
  const std::string id = smartGroup(nullptr);
  LibraryCallback callback(db.get());
  CSmartGroupTask task(id, &callback);
  EXPECT_TRUE(task.IsStopped());
  EXPECT_FALSE(idle.queued(&task));
  EXPECT_EQ(idle.pass(), 0);
  ASSERT_TRUE(task.SetSearch(tideSearch()));
  EXPECT_TRUE(idle.queued(&task));
}

class CountingRule : public Ovalith::CBaseObject<HVServices::IRuleCallback> {
 public:
  bool TriggerRule(HVServices::IDatabase*, HVServices::IGroup* group) noexcept override {
    CBasePtr<HVServices::IString> hint;
    hints.push_back(group->GetProperty("Hint", hint.Out()) == 0 ? hint->c_str() : "(none)");
    return answer;
  }
  std::vector<std::string> hints;
  bool answer = true;
};

TEST_F(GroupTasksTest, ARuleTaskRunsTheRegisteredRuleWithItsHintOnce) {
  CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->CreateGroup("Recently Added", 2, nullptr, group.Out()), 0);
  CBasePtr<HVServices::IString> id;
  ASSERT_EQ(group->GetID(id.Out()), 0);
  ASSERT_EQ(group->SetProperty("RuleCallback", "rule-key"), 0);
  auto* extension = static_cast<Refloom::IGroupsExtension*>(
      GetRequest()->GetExtension(HVServices::ExtensionID::kGroups));
  CBasePtr<CountingRule> rule(new CountingRule);
  ASSERT_EQ(extension->RegisterRuleCallback(db.get(), "rule-key", rule.get()), 0);
  LibraryCallback callback(db.get());
  CGroupRuleTask task(id->c_str(), &callback, groups.get());
  task.HintForExecute("1:7");
  EXPECT_EQ(idle.pass(), 1);
  task.StartIdling();
  rule->answer = false;
  EXPECT_EQ(idle.pass(), 1);
  // The hint is cleared after the run that saw it; a failed rule reports 23008.
  EXPECT_EQ(rule->hints, (std::vector<std::string>{"1:7", "(none)"}));
  EXPECT_EQ(callback.completed, (std::vector<std::string>{std::string(id->c_str()) + " 0",
                                                          std::string(id->c_str()) + " 23008"}));
  ASSERT_EQ(extension->RegisterRuleCallback(db.get(), "rule-key", nullptr), 0);
}

}  // namespace
