// The engine objects that searches, sorts and set searches go through: the
// library's search (slot 20), the same search run in slices, the group store (slot 27),
// record-list sorting.

#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ISearchRun.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/tests/query_fixture.h"

namespace OZ::Query::test {
namespace {

using Groups::GroupStore;
using Ovalith::CBasePtr;

// The engine objects, as the application reaches them.
class GroupObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cast gives null when the service is missing or is of another kind, and the check below
    // stops the test there.
    auto* service = dynamic_cast<HVServices::IDatabaseService*>(
        ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
    ASSERT_NE(service, nullptr);
    const std::string path = (dir.path() / "Groups.ozk").string();
    ASSERT_EQ(service->CreateDatabase(path.c_str(), 1, db.Out()), 0);
    Store::Library* lib = nullptr;
    // Reaches the storage under the library object, so that the records can be created directly
    // and their numbers kept.
    ASSERT_EQ(static_cast<ozcore::CDatabase*>(db.get())->Store(lib), 0);
    // The titles are out of alphabetical order and differ in the case of their first letter, which
    // the sorting test depends on. Tests refer to the records by position: 0 is "Gamma ray", 3 is
    // "alpha decay".
    for (const wchar_t* title : {L"Gamma ray", L"alpha wave", L"Beta decay", L"alpha decay"}) {
      Store::RecordData r = toRecord({{{3, title}}});
      ASSERT_TRUE(lib->records().create(r).isOk());
      recnos.push_back(r.recno);
    }
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  }
  // The group store is let go before its library closes. The library is null if creating it
  // failed.
  void TearDown() override {
    groups.reset();
    if (db) (void)db->Close();
  }

  std::string key(RecNo recno) {
    CBasePtr<HVServices::IString> k;
    EXPECT_EQ(db->GetRecordKey(recno, k.Out()), 0);
    return k ? k->c_str() : "";
  }
  // Keeps the order of the list, so comparing two results also compares how they are sorted.
  std::vector<std::string> keys(HVServices::IRecordList* list) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> k;
      EXPECT_EQ(list->GetRecordKey(i, k.Out()), 0);
      out.push_back(k->c_str());
    }
    return out;
  }
  // Builds a list of chosen records, given by their positions in recnos.
  CBasePtr<HVServices::IRecordList> listOf(std::initializer_list<std::size_t> which) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(db->GetAllRecords(list.Out()), 0);
    // Empties the list object, not the library: a list of all records serves as the blank one to
    // fill.
    EXPECT_EQ(list->RemoveAll(), 0);
    for (std::size_t i : which)
      EXPECT_EQ(list->AddRecordKey(key(recnos[i]).c_str()), 0);
    return list;
  }

  // Declared before the library so that it is destroyed after it, as members go in reverse order.
  // The folder is then still there when the last reference to the library is dropped.
  pf::test::TempDir dir{"query-groups"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  std::vector<RecNo> recnos;
};

// The same search run a slice at a time answers what the search answers; its answer waits
// for its end, and a step after the library closed fails rather than reading it.
TEST_F(GroupObjectsTest, ASearchRunInSlicesThroughTheObjects) {
  // All four titles contain an "a", so the list of three to search within is what keeps record 0
  // out of the answer.
  const std::string xml = query("('Title' CONTAINS [a])");
  CBasePtr<HVServices::IRecordList> whole;
  ASSERT_EQ(db->Search(xml.c_str(), listOf({1, 2, 3}).get(), whole.Out()), 0);
  CBasePtr<HVServices::ISearchRun> run;
  ASSERT_EQ(db->StartSearch(xml.c_str(), listOf({1, 2, 3}).get(), run.Out()), 0);
  ASSERT_TRUE(run);
  CBasePtr<HVServices::IRecordList> found;
  // Asking before the end is refused with a code of its own, and the run can still go on
  // afterwards.
  EXPECT_EQ(run->GetResult(found.Out()), 23003);
  bool done = false;
  // A step with a budget of 0 still moves the search forward. The bound of 100 turns a run that
  // would not finish into a failure instead of a hang.
  for (int steps = 0; !done && steps < 100; ++steps)
    ASSERT_EQ(run->Step(0, &done), 0);
  ASSERT_TRUE(done);
  ASSERT_EQ(run->GetResult(found.Out()), 0);
  EXPECT_EQ(keys(found.get()), keys(whole.get()));
  // The place for the answer is required, even when the run is already over.
  EXPECT_EQ(run->Step(0, nullptr), 23005);

  CBasePtr<HVServices::ISearchRun> bad;
  // Broken XML is refused when the search is started, not at its first step, and no run is handed
  // out.
  EXPECT_EQ(db->StartSearch("<OZQuery>", nullptr, bad.Out()), 23006);
  EXPECT_EQ(bad.get(), nullptr);

  CBasePtr<HVServices::ISearchRun> late;
  ASSERT_EQ(db->StartSearch(xml.c_str(), nullptr, late.Out()), 0);
  // The group store goes first, as in TearDown; the started run is kept on purpose across the
  // closing.
  groups.reset();
  ASSERT_EQ(db->Close(), 0);
  EXPECT_NE(late->Step(0, &done), 0);
  // The first run left this variable true, so the failing step must have written false itself.
  EXPECT_FALSE(done);
}

TEST_F(GroupObjectsTest, GroupsAsRecordLists) {
  CBasePtr<HVServices::IGroup> group;
  // The first group of a new library, so its id is 100, handed out as text.
  ASSERT_EQ(groups->CreateGroup("Decays", 3, listOf({2, 3}).get(), group.Out()), 0);
  CBasePtr<HVServices::IString> id;
  ASSERT_EQ(group->GetID(id.Out()), 0);
  EXPECT_EQ(std::string(id->c_str()), "100");
  EXPECT_EQ(keys(group.get()), (std::vector<std::string>{key(recnos[2]), key(recnos[3])}));

  // A copy does not follow the group; the group follows its list operations.
  CBasePtr<HVServices::IRecordList> copy;
  ASSERT_EQ(group->Copy(copy.Out()), 0);
  ASSERT_EQ(group->AppendList(listOf({0}).get()), 0);
  EXPECT_EQ(copy->GetCount(), 2);
  EXPECT_EQ(group->GetCount(), 3);
  // The group holds records 2, 3 and 0 by now, and the overlap with 0 and 3 remains, listed by
  // record number and not in the order of adding.
  ASSERT_EQ(group->Intersect(listOf({0, 3}).get()), 0);
  EXPECT_EQ(keys(group.get()), (std::vector<std::string>{key(recnos[0]), key(recnos[3])}));
  ASSERT_EQ(group->RemoveRecordKey(key(recnos[0]).c_str()), 0);
  EXPECT_EQ(group->GetCount(), 1);

  // Seen again through the store, by id.
  CBasePtr<HVServices::IGroup> again;
  // A second object for the same stored group. It sees the changes made through the first one, and
  // below also a property set there.
  ASSERT_EQ(groups->GetGroup("100", again.Out()), 0);
  EXPECT_EQ(keys(again.get()), (std::vector<std::string>{key(recnos[3])}));
  CBasePtr<HVServices::IGroup> missing;
  EXPECT_EQ(groups->GetGroup("999", missing.Out()), 23008);
  // Text that is no number is treated like an id without a group: the same code, and no object.
  EXPECT_EQ(groups->GetGroup("x", missing.Out()), 23008);
  EXPECT_EQ(missing.get(), nullptr);
  ASSERT_EQ(group->SetProperty("SET_SEARCH", "<set_search/>"), 0);
  CBasePtr<HVServices::IString> value;
  ASSERT_EQ(again->GetProperty("SET_SEARCH", value.Out()), 0);
  EXPECT_EQ(std::string(value->c_str()), "<set_search/>");
  EXPECT_EQ(again->GetProperty("ICON", value.Out()), 23008);
}

TEST_F(GroupObjectsTest, SearchAndSortThroughTheObjects) {
  CBasePtr<HVServices::IRecordList> found;
  ASSERT_EQ(db->Search(query("('Title' CONTAINS [decay])").c_str(), nullptr, found.Out()), 0);
  EXPECT_EQ(keys(found.get()), (std::vector<std::string>{key(recnos[2]), key(recnos[3])}));
  // Records 0 and 2 match as well but are not in the list given.
  ASSERT_EQ(db->Search(query("('Title' CONTAINS [a])").c_str(), listOf({1, 3}).get(), found.Out()),
            0);
  EXPECT_EQ(keys(found.get()), (std::vector<std::string>{key(recnos[1]), key(recnos[3])}));
  EXPECT_EQ(db->Search("<OZQuery>", nullptr, found.Out()), 23006);
  // The holder still had the last result. A failed search clears it, so old records cannot be
  // taken for the answer.
  EXPECT_EQ(found.get(), nullptr);

  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  // Key 3 is the title field. The order is "alpha decay", "alpha wave", "Beta decay", "Gamma ray":
  // case does not count, otherwise the capitals would come first.
  ASSERT_EQ(all->SortRecords("<recordlist_sort><locale id=\"en_US\"/><key id=\"3\" "
                             "ascending=\"true\"/></recordlist_sort>"),
            0);
  EXPECT_EQ(keys(all.get()), (std::vector<std::string>{key(recnos[3]), key(recnos[1]),
                                                       key(recnos[2]), key(recnos[0])}));
  EXPECT_EQ(all->SortRecords("<nonsense/>"), 23006);

  // A group set's records.
  CBasePtr<HVServices::IGroup> a, b;
  // These two groups get the ids 100 and 101, which the set below names as numbers.
  ASSERT_EQ(groups->CreateGroup("A", 3, listOf({0}).get(), a.Out()), 0);
  ASSERT_EQ(groups->CreateGroup("B", 3, listOf({0, 2}).get(), b.Out()), 0);
  Store::Library* lib = nullptr;
  ASSERT_EQ(static_cast<ozcore::CDatabase*>(db.get())->Store(lib), 0);
  // The set is written through the storage layer and then read back through the objects.
  ASSERT_TRUE(GroupStore(*lib).writeSet("set-1", "Set", {100, 101}).isOk());
  CBasePtr<HVServices::IRecordList> setRecords;
  ASSERT_EQ(groups->GetGroupSetRecordList("set-1", setRecords.Out()), 0);
  // Record 0 is in both groups and is listed once.
  EXPECT_EQ(keys(setRecords.get()), (std::vector<std::string>{key(recnos[0]), key(recnos[2])}));
  EXPECT_EQ(groups->GetGroupSetRecordList("none", setRecords.Out()), 23008);
  CBasePtr<HVServices::IGroupSets> sets;
  ASSERT_EQ(groups->GetGroupSets(sets.Out()), 0);
  CBasePtr<HVServices::IGroupSet> set;
  ASSERT_EQ(sets->OpenGroupSet("set-1", set.Out()), 0);
  CBasePtr<HVServices::IStringList> ids;
  ASSERT_EQ(set->GetGroupIds(ids.Out()), 0);
  ASSERT_EQ(ids->size(), 2u);
  // Group ids come back as text, in the order the set was written.
  EXPECT_STREQ(ids->item(1), "101");
}

}  // namespace
}  // namespace OZ::Query::test
