// The library's groups and sets as sync sees them (SyncGroups): the server's groups and sets
// made, renamed, moved and deleted here, a reference's groups, and what a group is sent with.
#include "app/library/controllers/sync/SyncGroups.h"

#include "HVServices/IGroup.h"
#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/CGetRecordData.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;

// These tests drive SyncGroups directly, on a real library opened against the loopback service.
// The first hands it server items built by hand, so no run is needed, and follows one set and one
// group by GUID from creation to deletion. The second needs a run first, because a reference's
// membership is expressed in group GUIDs that the library holds only once the service has
// answered.
class SyncGroupsTest : public SyncControllerTest {};

// The USN is passed as text, and no parent GUID is set, so a group built here belongs to no set
// until the caller adds one.
CGetRecordData serverItem(SyncChunkType type, const char* guid, const char* name, const char* usn) {
  CGetRecordData item;
  item.SetType(type);
  item.SetGuid(guid);
  item.SetName(name);
  item.SetUpdateSequenceNum(usn);
  return item;
}

TEST_F(SyncGroupsTest, TheServersGroupsAndSetsAreMadeRenamedMovedAndDeletedHere) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  SyncGroups& groups = a.sync->Groups();
  SyncLibrary& library = a.sync->Library();
  groups.ApplySet(serverItem(kChunkGroupSet, "set-coast", "Coast", "3"));
  ASSERT_EQ(a.SetsByName().count("Coast"), 1u);
  EXPECT_TRUE(library.GuidExists("set-coast"));

  CGetRecordData dunes = serverItem(kChunkGroup, "grp-dunes", "Dunes", "4");
  dunes.SetParentGuid("set-coast");
  // The set was applied first, so the parent GUID already leads to a local set when the group
  // arrives.
  groups.Apply(dunes);
  const std::string id = a.GroupId("Dunes");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(a.SetsByName().at("Coast"), std::vector<std::string>{"Dunes"});
  std::string guid, name;
  EXPECT_TRUE(library.GroupGuid(id, Sync::kItemGroup, guid));
  EXPECT_EQ(guid, "grp-dunes");
  EXPECT_EQ(groups.Kind(id), 3);
  EXPECT_TRUE(groups.Name(id, name));
  EXPECT_EQ(name, "Dunes");
  EXPECT_TRUE(groups.Parent(id, guid));
  EXPECT_EQ(guid, "set-coast");

  // Renamed, and in no set on the server: it leaves its set here too.
  CGetRecordData renamed = serverItem(kChunkGroup, "grp-dunes", "Dune grasses", "5");
  // The item carries the same GUID as before, which is what ties it to the existing group: the
  // local id stays the same although the name differs.
  groups.Apply(renamed);
  EXPECT_EQ(a.GroupId("Dune grasses"), id);
  EXPECT_TRUE(a.SetsByName().at("Coast").empty());
  EXPECT_FALSE(groups.Parent(id, guid));
  EXPECT_EQ(groups.Kind("99999"), 1);
  EXPECT_FALSE(groups.Name("99999", name));

  // A set of the library the server does not know yet is the one of the same name.
  const std::string estuaries = a.WriteSet("", "Estuaries", {});
  groups.BeginRun();
  std::string matched;
  EXPECT_TRUE(groups.MatchNewSet(L"Estuaries", matched));
  EXPECT_EQ(matched, estuaries);
  EXPECT_FALSE(groups.MatchNewSet(L"Lagoons", matched));

  // Deleted on the server.
  SyncLibrary::ItemPtr tracked;
  // Expunging takes the tracked item, not a GUID, so the item is looked up first; the same pointer
  // is then refilled for the set.
  ASSERT_TRUE(library.GuidExists("grp-dunes", &tracked));
  EXPECT_TRUE(groups.Expunge(tracked));
  EXPECT_TRUE(a.GroupId("Dune grasses").empty());
  EXPECT_FALSE(library.GuidExists("grp-dunes"));
  ASSERT_TRUE(library.GuidExists("set-coast", &tracked));
  EXPECT_TRUE(groups.ExpungeSet(tracked));
  EXPECT_EQ(a.SetsByName().count("Coast"), 0u);
}

TEST_F(SyncGroupsTest, AReferenceJoinsTheGroupsTheServerNamesAndLeavesTheOthers) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  const std::string coastline = a.MakeGroup("Coastline", 3);
  Ovalith::CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(a.Groups()->GetGroup(fieldwork.c_str(), group.Out()), 0);
  ASSERT_EQ(group->AddRecordKey(kelp.c_str()), 0);
  // The run gives both groups their server GUIDs; without it the lookup of Coastline's GUID below
  // would fail.
  ASSERT_EQ(a.Groups()->StoreGroup(fieldwork.c_str()), 0);
  (void)Run(a);
  SyncGroups& groups = a.sync->Groups();
  std::vector<std::string> ids;
  ASSERT_TRUE(groups.GroupsOf(kelp, ids));
  EXPECT_EQ(ids, std::vector<std::string>{fieldwork});

  std::string coastlineGuid;
  ASSERT_TRUE(a.sync->Library().GroupGuid(coastline, Sync::kItemGroup, coastlineGuid));
  CGetRecordData item;
  item.SetType(kChunkReference);
  item.SetGroupGuids(coastlineGuid);
  // The item's list replaces the membership: it names only Coastline, so the reference joins that
  // group and drops out of Fieldwork.
  ASSERT_TRUE(groups.SetMembership(item, kelp));
  EXPECT_EQ(a.CustomGroups(), (std::map<std::string, std::vector<std::wstring>>{
                                  {"Coastline", {L"Kelp forests"}}, {"Fieldwork", {}}}));
  // A reference deleted on the server only leaves.
  item.SetDeleted("1");
  // The item still names Coastline, but the deleted mark outweighs the list, so both groups end up
  // empty.
  ASSERT_TRUE(groups.SetMembership(item, kelp));
  EXPECT_EQ(a.CustomGroups(), (std::map<std::string, std::vector<std::wstring>>{
                                  {"Coastline", {}}, {"Fieldwork", {}}}));
}

}  // namespace
