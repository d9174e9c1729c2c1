// The library as the sync parts see it (SyncLibrary), on a real library that synced with the
// loopback service: tracked items by state and by GUID, references in the library and its
// trash, groups by their server GUIDs.
#include "app/library/controllers/sync/SyncLibrary.h"

#include "HVServices/IGroup.h"
#include "app/library/tests/SyncControllerTestSupport.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;

class SyncLibraryTest : public SyncControllerTest {};

TEST_F(SyncLibraryTest, AReferenceIsFoundByItsGuidInTheLibraryAndInItsTrash) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  SyncLibrary& library = a.sync->Library();
  std::uint64_t recnum = 0;
  ASSERT_TRUE(library.RecordNumber(kelp, recnum));
  // Before a run it is new, and the server has no GUID of it.
  SyncLibrary::CursorPtr fresh;
  ASSERT_TRUE(library.Items(SyncLibrary::kItemsNew, Sync::kItemReference, fresh));
  std::string guid;
  EXPECT_FALSE(library.GuidOfRecnum(recnum, guid));

  (void)Run(a);
  ASSERT_TRUE(library.GuidOfRecnum(recnum, guid));
  SyncLibrary::ItemPtr item;
  ASSERT_TRUE(library.GuidExists(guid, &item));
  EXPECT_EQ(SyncLibrary::ItemType(item), Sync::kItemReference);
  EXPECT_FALSE(SyncLibrary::IsChanged(item));
  EXPECT_GT(SyncLibrary::Usn(item), 0u);
  std::string key;
  ASSERT_TRUE(library.RecordKeyOf(item, key));
  EXPECT_EQ(key, kelp);
  EXPECT_FALSE(library.GuidExists("no-such-guid"));

  // In the trash the library's own lookup misses it; the lookup that syncs the trash too
  // finds it, under its trash key.
  ASSERT_TRUE(library.TrashRecord(kelp, false));
  std::string trashed;
  ASSERT_TRUE(library.RecordIdOf(recnum, trashed));
  EXPECT_FALSE(library.RecordKey(recnum, key));
  EXPECT_TRUE(library.RecordInTrash(trashed));
  ASSERT_TRUE(library.SalvageRecord(trashed));
  EXPECT_TRUE(library.RecordKey(recnum, key));
  EXPECT_FALSE(library.RecordInTrash(key));
}

TEST_F(SyncLibraryTest, GroupsAndTheirTrackingMeetByGuid) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  SyncLibrary& library = a.sync->Library();
  std::string guid;
  EXPECT_FALSE(library.GroupGuid(fieldwork, Sync::kItemGroup, guid));
  EXPECT_FALSE(library.GroupGuid("not a number", Sync::kItemGroup, guid));

  (void)Run(a);
  ASSERT_TRUE(library.GroupGuid(fieldwork, Sync::kItemGroup, guid));
  SyncLibrary::GroupPtr group;
  ASSERT_TRUE(library.GroupFromGuid(guid, group));
  Ovalith::CBasePtr<HVServices::IString> id;
  ASSERT_EQ(group->GetID(id.Out()), 0);
  EXPECT_EQ(id->c_str(), fieldwork);

  // The server's answer to a later change: the USN moves, the GUID stays.
  ASSERT_TRUE(library.SetGroupInfo(guid, "9001", fieldwork, Sync::kItemGroup));
  SyncLibrary::ItemPtr item;
  ASSERT_TRUE(library.GuidExists(guid, &item));
  EXPECT_EQ(SyncLibrary::Usn(item), 9001u);
  // Forgetting the GUID ends the tracking's tie to the server.
  ASSERT_TRUE(library.RemoveTracked(guid));
  EXPECT_FALSE(library.GuidExists(guid));
}

}  // namespace
