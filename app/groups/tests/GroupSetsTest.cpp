// The standard and stored group sets over a real library.

#include <gtest/gtest.h>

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
#include "app/core/Services/EngineServices.h"
#include "app/groups/CSavedGroupSet.h"
#include "app/groups/CStandardGroupSet.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"

namespace {

using Ovalith::CBasePtr;
using RowProperty = Controller::GroupRowProperty;

// Every group of one type, as the automatic and online sets list theirs.
class TypedSet : public CStandardGroupSet {
 public:
  explicit TypedSet(std::int64_t type) : m_type(type) {}
  // This fixed id is also what GetSubPartFromID takes for the heading, as the test of the standard
  // set checks with "typed".
  bool GetSetId(std::string& id) override {
    id = "typed";
    return true;
  }
  bool get_heading_label(std::wstring& label) override {
    label = L"Typed";
    return true;
  }
  // There is no explicit list of members, so the answer is false with a null list; the rows follow
  // from the group type given by GetProperty.
  bool get_set_membership(HVServices::IStringList** ids) override {
    *ids = nullptr;
    return false;
  }
  // Answers only the question about the group type itself and leaves every other property to the
  // base class.
  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override {
    return kind == SetProperty::kGroupType ? m_type
                                           : CStandardGroupSet::GetProperty(kind, argument);
  }

 private:
  std::int64_t m_type;
};

// Each test gets a new library with three records, known by their index in keys: Kelp 0, Reef 1,
// Tide 2.
class GroupSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Sets.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    for (const wchar_t* title : {L"Kelp", L"Reef", L"Tide"}) {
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
  }
  // The group store is released before the library closes. db is still null when SetUp failed
  // early, as googletest runs TearDown even then.
  void TearDown() override {
    groups = nullptr;
    if (db) (void)db->Close();
  }
  CBasePtr<HVServices::IRecordList> listOf(std::vector<int> which) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    for (int i : which)
      EXPECT_EQ(list->AddRecordKey(keys[static_cast<std::size_t>(i)].c_str()), 0);
    return list;
  }
  // Returns the id the library gave the new group; tests compare sets by these ids, since a set
  // lists its members by id.
  std::string make(const char* name, std::int32_t type, std::vector<int> members) {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup(name, type, listOf(members).get(), group.Out()), 0);
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id->c_str();
  }

  pf::test::TempDir dir{"group-sets"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  std::vector<std::string> keys;
};

TEST_F(GroupSetsTest, AStoredSetMadeFromAllSmartGroupsIsWrittenUnderAFreshIdAndReadBack) {
  const std::string custom = make("Field notes", 3, {0});
  const std::string tides = make("Tides", 4, {2});
  const std::string reefs = make("Reefs", 4, {1});
  std::string id;
  {
    // The block ends this set's life before the second one reads the same id, so what is read back
    // must have come from storage.
    CSavedGroupSet set(L"Smart Groups", "2");
    ASSERT_TRUE(set.GetSetId(id));
    // The set does not keep the "2" it was made with but takes an id of its own, 36 characters
    // long like a hyphenated GUID.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;  // upper case
    // The members are picked once the group store is known. Field notes, of type 3, stays out, and
    // Tides comes second although it was created first.
    set.Initialize(groups.get());
    // Name order: Reefs, Tides.
    EXPECT_EQ(set.Members(), (std::vector<std::string>{reefs, tides}));
    std::wstring label;
    ASSERT_TRUE(set.GetLabel(0, label));
    EXPECT_EQ(label, L"Reefs");
    // A set just made counts as modified until Flush has written it.
    EXPECT_TRUE(set.Storage().IsModified());
    ASSERT_TRUE(set.Flush());
    EXPECT_FALSE(set.Storage().IsModified());
    // The same name again changes nothing.
    EXPECT_TRUE(set.RenameGroup(CGroupSetController::kHeading, L"Smart Groups"));
    EXPECT_FALSE(set.Storage().IsModified());
    // Forgetting a group takes it out of the set, not out of the library.
    ASSERT_TRUE(set.ForgetGroup(1, false));
    EXPECT_EQ(set.Members(), (std::vector<std::string>{reefs}));
    EXPECT_TRUE(set.Storage().IsModified());
    // No Flush follows this rename or the removal before it, yet the next set must read both back.
    EXPECT_TRUE(set.RenameGroup(CGroupSetController::kHeading, L"Smart ones"));
  }  // written as it goes
  CBasePtr<HVServices::IGroup> still;
  EXPECT_EQ(groups->GetGroup(tides.c_str(), still.Out()), 0);

  // The name is left empty because only the id is needed to find the stored set; the heading is
  // then read from storage.
  CSavedGroupSet again(L"", id);
  // Before it has its group store a set takes no group: no row, and nothing stored.
  EXPECT_EQ(again.AddGroup(custom), CGroupSetController::kNotInSet);
  again.Initialize(groups.get());
  // The stored list decides, not the group types: Tides is still a smart group in the library but
  // does not come back.
  EXPECT_EQ(again.Members(), (std::vector<std::string>{reefs}));
  std::wstring heading;
  ASSERT_TRUE(again.GetLabel(CGroupSetController::kHeading, heading));
  EXPECT_EQ(heading, L"Smart ones");
  EXPECT_FALSE(again.Storage().IsModified());
  // The set's own id leads to its heading, while a group that exists in the library but not in the
  // set leads to kNotInSet.
  EXPECT_EQ(again.GetSubPartFromID(id), CGroupSetController::kHeading);
  EXPECT_EQ(again.GetSubPartFromID(custom), CGroupSetController::kNotInSet);
  EXPECT_EQ(again.GetProperty(CGroupSetController::SetProperty::kTakesGroupType, 8),
            1);  // takes new combination groups
  EXPECT_EQ(again.GetProperty(CGroupSetController::SetProperty::kTakesGroupType, 2), 0);

  // A deleted group leaves the stored set too.
  again.AddGroup(custom);
  // The group is first deleted from the library, and then the set is told by id so that it drops
  // its entry.
  ASSERT_EQ(groups->DeleteGroup(reefs.c_str()), 0);
  again.OnGroupDeleted(reefs.c_str(), false);
  ASSERT_TRUE(again.Flush());
  // The previous set is still alive here, so this one sees what Flush wrote and not something
  // written at destruction. Reefs is gone and Field notes has been added.
  CSavedGroupSet third(L"", id);
  third.Initialize(groups.get());
  EXPECT_EQ(third.Members(), (std::vector<std::string>{custom}));
}

TEST_F(GroupSetsTest, RecordsOfTheStandardSet) {
  const std::string a = make("A", 3, {0, 1});
  const std::string b = make("B", 3, {1, 2});
  // A group of another type, there to show that the set of type 3 leaves it out.
  make("S", 4, {0});
  TypedSet set(3);
  set.Initialize(groups.get());
  // Three rows: the heading, A and B. Group rows are numbered from 0 and the heading has its own
  // constant, so A is 0 and B is 1.
  ASSERT_EQ(set.GetCount(), 3);
  // The heading counts a reference held by two groups once.
  EXPECT_EQ(set._compute_count(CGroupSetController::kHeading), 3);
  EXPECT_EQ(set.GetSubPartProperty(0, RowProperty::kReferenceCount, 0), 2);
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_TRUE(set.GetSetRecords(all.Out()));
  EXPECT_EQ(all->GetCount(), 3);
  std::string idText;
  // The text comes back through the string whose address is passed as the argument; the return
  // value only tells how the call went. With 0 there is nowhere to write, and the answer is -2.
  EXPECT_EQ(set.GetSubPartProperty(1, RowProperty::kIdText, Controller::Wire::Word(&idText)), -100);
  EXPECT_EQ(idText, b);
  EXPECT_EQ(set.GetSubPartProperty(1, RowProperty::kIdText, 0), -2);
  EXPECT_EQ(set.GetSubPartFromID("typed"), CGroupSetController::kHeading);
  EXPECT_EQ(set.GetSubPartFromName(L"B"), 1);
  EXPECT_EQ(set.GetSubPartFromName(L"Nothing"), CGroupSetController::kNotInSet);
  // A typed set does not forget groups; a test-only removal deletes nothing.
  EXPECT_FALSE(set.ForgetGroup(0, false));
  // The call answers true, but the lookup below still finds A in the library.
  EXPECT_TRUE(set.RemoveGroup(0, true));
  CBasePtr<HVServices::IGroup> kept;
  EXPECT_EQ(groups->GetGroup(a.c_str(), kept.Out()), 0);

  // Records in and out.
  ASSERT_TRUE(set.AcceptRecords(0, listOf({2}).get(), false));
  EXPECT_EQ(set._compute_count(0), 3);
  ASSERT_TRUE(set.RemoveRecords(0, listOf({0, 2}).get(), false, false));
  EXPECT_EQ(set._compute_count(0), 1);
  // Replacing drops the old members: B goes from {1, 2} to {0}, so the count is 1 and not 3.
  ASSERT_TRUE(set.ReplaceRecords(1, listOf({0}).get()));
  EXPECT_EQ(set._compute_count(1), 1);
  ASSERT_TRUE(set.ClearRecords(1));
  EXPECT_EQ(set._compute_count(1), 0);
  // Clearing works on a single group; for the heading it is refused.
  EXPECT_FALSE(set.ClearRecords(CGroupSetController::kHeading));
  // Before this A holds record 1 and B is empty. Accepting record 2 on the heading brings it into
  // the set, so the heading counts 2.
  ASSERT_TRUE(set.AcceptRecords(CGroupSetController::kHeading, listOf({2}).get(), false));
  EXPECT_EQ(set._compute_count(CGroupSetController::kHeading), 2);

  // An empty set has one row and an empty, not absent, list of records.
  TypedSet none(8);
  none.Initialize(groups.get());
  EXPECT_EQ(none.GetCount(), 1);
  CBasePtr<HVServices::IRecordList> empty;
  ASSERT_TRUE(none.GetSetRecords(empty.Out()));
  EXPECT_EQ(empty->GetCount(), 0);
}

}  // namespace
