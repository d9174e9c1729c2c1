// Groups and group sets as the library keeps them: members, names,
// properties, ids, notices, and the sets that unite groups.

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/storage/ChangeNotice.h"
#include "engine/tests/query_fixture.h"

namespace OZ::Query::test {
namespace {

using F = HVServices::Fields;

using Groups::GroupStore;

// Starts from six records whose numbers rise in the order they were added. The tests rely on that,
// since members come back sorted by record number.
class GroupStoreTest : public QueryLibraryTest {
 protected:
  void SetUp() override {
    QueryLibraryTest::SetUp();
    for (int i = 0; i < 6; ++i)
      recnos.push_back(add({{{F::kTitle, L"Record " + std::to_wstring(i)}}}));
  }
  // Reads through a store of its own, so the answer comes from the library and not from anything
  // the test's store might hold. By default trashed members are left out.
  std::vector<RecNo> members(std::int64_t id,
                             Store::RecordScope scope = Store::RecordScope::Library) {
    std::vector<RecNo> out;
    Store::Status status = GroupStore(*lib).members(id, scope, out);
    EXPECT_TRUE(status.isOk()) << status.message();
    return out;
  }
  std::vector<RecNo> recnos;
};

TEST_F(GroupStoreTest, MembersNamesAndProperties) {
  GroupStore store(*lib);
  std::int64_t a = 0, b = 0;
  // A repeated number and one without a record are passed over; neither makes the creation fail.
  ASSERT_TRUE(store.create("Zeta", 3, {recnos[2], recnos[0], 9999, recnos[2]}, a).isOk());
  ASSERT_TRUE(store.create("alpha", 4, {}, b).isOk());
  // In a new library ids start at 100 and run on across group types.
  EXPECT_EQ(a, 100);
  EXPECT_EQ(b, 101);
  EXPECT_EQ(members(a), (std::vector<RecNo>{recnos[0], recnos[2]}));  // 9999 names no record
  ASSERT_TRUE(store.addMembers(b, {recnos[5], recnos[1]}).isOk());
  ASSERT_TRUE(store.removeMembers(a, {recnos[0]}).isOk());
  EXPECT_EQ(members(a), (std::vector<RecNo>{recnos[2]}));
  EXPECT_EQ(members(b), (std::vector<RecNo>{recnos[1], recnos[5]}));

  // Trashed members stay members, seen from the trash only.
  ASSERT_TRUE(lib->records().moveToTrash({recnos[5]}).isOk());
  EXPECT_EQ(members(b), (std::vector<RecNo>{recnos[1]}));
  EXPECT_EQ(members(b, Store::RecordScope::Trash), (std::vector<RecNo>{recnos[5]}));
  ASSERT_TRUE(lib->records().restore({recnos[5]}).isOk());
  EXPECT_EQ(members(b).size(), 2u);

  Groups::GroupInfo info;
  ASSERT_TRUE(store.rename(a, "Omega").isOk());
  ASSERT_TRUE(store.info(a, info).isOk());
  // The new name leaves the id and the type as they were.
  EXPECT_EQ(info, (Groups::GroupInfo{a, 3, "Omega"}));
  std::vector<std::int64_t> ids;
  // Type 0 stands for every type, here and in idsByName; another number picks the groups of that
  // type.
  ASSERT_TRUE(store.ids(0, ids).isOk());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{a, b}));
  ASSERT_TRUE(store.ids(4, ids).isOk());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{b}));
  ASSERT_TRUE(store.idsByName("Omega", 0, ids).isOk());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{a}));
  ids = {a, b, 12345};
  ASSERT_TRUE(store.sortByName(ids, false).isOk());
  // Case does not count: by plain character codes "Omega" would come before "alpha". The id
  // without a group goes last, and stays last when the order is reversed.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{b, a, 12345}));
  ASSERT_TRUE(store.sortByName(ids, true).isOk());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{a, b, 12345}));

  std::string value;
  // A property that was never set is an error, not an empty value. Setting it to nullopt removes
  // it and brings the same error back.
  EXPECT_EQ(store.property(a, "SET_SEARCH", value).code(), HVServices::kErrNoProperty);
  ASSERT_TRUE(store.setProperty(a, "SET_SEARCH", std::string("<set_search/>")).isOk());
  ASSERT_TRUE(store.property(a, "SET_SEARCH", value).isOk());
  EXPECT_EQ(value, "<set_search/>");
  ASSERT_TRUE(store.setProperty(a, "SET_SEARCH", std::nullopt).isOk());
  EXPECT_EQ(store.property(a, "SET_SEARCH", value).code(), HVServices::kErrNoProperty);

  // A deleted record leaves its groups.
  ASSERT_TRUE(lib->records().remove({recnos[1]}).isOk());
  EXPECT_EQ(members(b), (std::vector<RecNo>{recnos[5]}));
}

// Members are changed a run of consecutive numbers at a time: runs in any order, repeats,
// a number that names no record and a deleted record inside a run change exactly the
// records listed.
TEST_F(GroupStoreTest, MembersAreChangedExactlyAsListedWhateverTheirRuns) {
  GroupStore store(*lib);
  // Leaves a gap in the middle of the numbers, so that the run from the first record to the last
  // contains one that no longer exists.
  ASSERT_TRUE(lib->records().remove({recnos[3]}).isOk());
  // One past the last record, so it directly continues a run without naming a record.
  const RecNo none = recnos[5] + 1;
  const auto& r = recnos;
  struct Case {
    std::vector<RecNo> added, removed, left;
  } cases[] = {
      {{r[0], r[1], r[2], r[3], r[4], r[5], none}, {}, {r[0], r[1], r[2], r[4], r[5]}},
      {{r[5], r[4], r[1], r[2], r[2], r[0]}, {r[2], r[1]}, {r[0], r[4], r[5]}},
      {{r[0], r[2], r[4]}, {r[0], r[1], r[2], r[3], none}, {r[4]}},
      {{none, r[5]}, {r[4], r[5]}, {}},
  };
  // Removing a number that is not a member is no error. In the third case 0, 2 and 4 go in, then 0
  // to 3 and the unknown number are taken out, which leaves 4.
  for (const Case& c : cases) {
    std::int64_t id = 0;
    ASSERT_TRUE(store.create("Runs", 3, c.added, id).isOk());
    ASSERT_TRUE(store.removeMembers(id, c.removed).isOk());
    EXPECT_EQ(members(id), c.left) << "group " << id;
  }
  // Setting replaces the members with exactly those listed.
  std::int64_t id = 0;
  ASSERT_TRUE(store.create("Set", 3, {r[0], r[1]}, id).isOk());
  // Record 0 goes, 1 stays and 2 and 5 come in. The order of the list given does not matter to the
  // result.
  ASSERT_TRUE(store.setMembers(id, {r[5], r[2], r[1]}).isOk());
  EXPECT_EQ(members(id), (std::vector<RecNo>{r[1], r[2], r[5]}));
}

TEST_F(GroupStoreTest, IdsAreNeverGivenOutTwice) {
  GroupStore store(*lib);
  std::int64_t a = 0, b = 0;
  ASSERT_TRUE(store.create("a", 3, {}, a).isOk());
  ASSERT_TRUE(store.remove(a).isOk());
  ASSERT_TRUE(store.create("b", 3, {}, b).isOk());
  // The first group is gone before the second is created, so an id chosen from the groups still
  // present would come out equal here.
  EXPECT_GT(b, a);
  // An id whose group was deleted gives the same error in every call tried: removing, reading and
  // adding members.
  EXPECT_EQ(store.remove(a).code(), HVServices::kErrNoProperty);
  Groups::GroupInfo info;
  EXPECT_EQ(store.info(a, info).code(), HVServices::kErrNoProperty);
  EXPECT_EQ(store.addMembers(a, {recnos[0]}).code(), HVServices::kErrNoProperty);
  // Starts at -1 so that a count left unwritten cannot pass.
  std::int64_t n = -1;
  ASSERT_TRUE(store.count(0, n).isOk());
  EXPECT_EQ(n, 1);
}

TEST_F(GroupStoreTest, ChangesAreToldAfterCommit) {
  struct Listener : Store::ChangeListener {
    void onChanges(Store::Library&, const std::vector<Store::ChangeNotice>& n) override {
      // The vector is only lent for the call, so the notices are copied out of it.
      notices.insert(notices.end(), n.begin(), n.end());
    }
    std::vector<Store::ChangeNotice> notices;
  } listener;
  lib->addListener(&listener);
  GroupStore store(*lib);
  std::int64_t id = 0;
  ASSERT_TRUE(store.create("g", 3, {recnos[0]}, id).isOk());
  ASSERT_TRUE(store.remove(id).isOk());
  // The library was given a plain pointer and outlives this local listener, so it has to forget it
  // before the test ends.
  lib->removeListener(&listener);
  // Creating a group together with its members is one change and gives one notice, not one for the
  // group and another for the members.
  ASSERT_EQ(listener.notices.size(), 2u);
  EXPECT_EQ(listener.notices[0].kind, Store::ChangeNotice::Kind::GroupChanged);
  EXPECT_EQ(listener.notices[1].kind, Store::ChangeNotice::Kind::GroupDeleted);
  EXPECT_EQ(listener.notices[1].groupId, id);
}

TEST_F(GroupStoreTest, SetsUniteTheirGroups) {
  GroupStore store(*lib);
  std::int64_t a = 0, b = 0;
  ASSERT_TRUE(store.create("a", 3, {recnos[0], recnos[1]}, a).isOk());
  ASSERT_TRUE(store.create("b", 3, {recnos[1], recnos[3]}, b).isOk());
  // The id 777 names no group and is dropped without an error. The others keep the order given, b
  // before a, and are not sorted.
  ASSERT_TRUE(store.writeSet("S1", "My Set", {b, a, 777}).isOk());
  std::string name;
  std::vector<std::int64_t> groups;
  ASSERT_TRUE(store.setInfo("S1", name, groups).isOk());
  EXPECT_EQ(name, "My Set");
  EXPECT_EQ(groups, (std::vector<std::int64_t>{b, a}));
  std::vector<RecNo> out;
  ASSERT_TRUE(store.setMembers("S1", Store::RecordScope::Library, out).isOk());
  // Record 1 belongs to both groups and appears once; the union is sorted by record number.
  EXPECT_EQ(out, (std::vector<RecNo>{recnos[0], recnos[1], recnos[3]}));
  std::vector<std::string> sets;
  ASSERT_TRUE(store.setIds(sets).isOk());
  EXPECT_EQ(sets, std::vector<std::string>{"S1"});
  EXPECT_EQ(store.setMembers("nope", Store::RecordScope::Library, out).code(),
            HVServices::kErrNoProperty);
  // Removing works once. The second try finds no set and says so.
  ASSERT_TRUE(store.removeSet("S1").isOk());
  EXPECT_EQ(store.removeSet("S1").code(), HVServices::kErrNoProperty);
  EXPECT_EQ(members(a).size(), 2u);  // the groups stay
}

}  // namespace
}  // namespace OZ::Query::test
