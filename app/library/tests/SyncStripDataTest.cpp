#include "app/library/SyncStripData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseSync.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Services/EngineServices.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"

namespace {

namespace P = Controller::DatabaseProperty;
using Ovalith::CBasePtr;

constexpr std::int32_t kSyncProperties[] = {
    P::kSyncUser,     P::kSyncState40,  P::kLastSyncTime,       P::kReferencesUSN,
    P::kGroupSetsUSN, P::kGroupsUSN,    P::kSyncState49,        P::kSharedLibraryId,
    P::kLibraryOwner, P::kSharedGroups, P::kSyncCreatesInFlight};

class SyncStripDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    extension = GetDatabaseExtension();
    ASSERT_TRUE(extension);
  }
  // A library that was synchronised: every sync property set, a window frame beside them,
  // and its only reference known to the server.
  void makeSynchronised(CBasePtr<HVServices::IDatabase>& db) {
    ASSERT_TRUE(apptest::CreateLibrary(path, db));
    for (std::int32_t id : kSyncProperties)
      ASSERT_EQ(extension->SetDatabaseProperty(db.get(), id, "7"), 0) << id;
    ASSERT_EQ(extension->SetDatabaseProperty(db.get(), P::kWindowFrame, "0 0 800 600"), 0);
    CBasePtr<Refloom::IDatabaseSync> sync;
    ASSERT_EQ(extension->GetDatabaseSync(db.get(), sync.Out()), 0);
    CBasePtr<HVServices::IGroups> groups;
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    CBasePtr<HVServices::IGroup> group;
    ASSERT_EQ(groups->CreateGroup("Fieldwork", 3, nullptr, group.Out()), 0);
    CBasePtr<Refloom::IDatabaseSync::ISyncItemCursor> fresh;
    ASSERT_EQ(sync->GetNewItems(Refloom::IDatabaseSync::kItemGroup, fresh.Out()), 0);
    ASSERT_EQ(fresh->GetCount(), 1u);
    CBasePtr<Refloom::IDatabaseSync::ISyncItem> item;
    ASSERT_EQ(fresh->GetItem(item.Out()), 0);
    std::uint64_t usn = 5;
    ASSERT_EQ(item->Set("GR-ORIGINAL", &usn, nullptr), 0);
  }
  bool tracked(HVServices::IDatabase* db) {
    CBasePtr<Refloom::IDatabaseSync> sync;
    CBasePtr<Refloom::IDatabaseSync::ISyncItem> item;
    return extension->GetDatabaseSync(db, sync.Out()) == 0 &&
           sync->GetItemByGUID("GR-ORIGINAL", item.Out()) == 0;
  }
  bool has(HVServices::IDatabase* db, std::int32_t id) {
    CBasePtr<HVServices::IString> value;
    return extension->GetDatabaseProperty(db, id, value.Out()) == 0;
  }

  pf::test::TempDir dir{"sync-strip"};
  std::filesystem::path path = dir.path() / "Copy of Papers.ozk";
  Refloom::IDatabaseExtension* extension = nullptr;
};

TEST_F(SyncStripDataTest, ACopyLosesEverySyncPropertyAndKeepsTheRest) {
  CBasePtr<HVServices::IDatabase> db;
  makeSynchronised(db);
  ASSERT_EQ(db->Close(), 0);
  db = nullptr;

  EXPECT_EQ(SyncStripData(path.wstring().c_str()), 0);

  ASSERT_EQ(GetDatabaseService()->OpenDatabase(path.string().c_str(), 0, db.Out()), 0);
  for (std::int32_t id : kSyncProperties)
    EXPECT_FALSE(has(db.get(), id)) << id;
  EXPECT_TRUE(has(db.get(), P::kWindowFrame));
  EXPECT_TRUE(has(db.get(), P::kDatabaseId));
  EXPECT_FALSE(tracked(db.get())) << "the copy would change the original's items on the server";
  (void)db->Close();
}

TEST_F(SyncStripDataTest, BadPathsAndReadOnlyCopiesAreReportedOrLeftAlone) {
  EXPECT_EQ(SyncStripData(nullptr), HVServices::kErrGeneric);
  EXPECT_NE(SyncStripData((dir.path() / "No such library.ozk").wstring().c_str()), 0);

  CBasePtr<HVServices::IDatabase> db;
  makeSynchronised(db);
  ASSERT_EQ(db->Close(), 0);
  db = nullptr;
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(SyncStripData(path.wstring().c_str()), 0);
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(path.string().c_str(), 0, db.Out()), 0);
  for (std::int32_t id : kSyncProperties)
    EXPECT_TRUE(has(db.get(), id)) << id;
  EXPECT_TRUE(tracked(db.get()));
  (void)db->Close();
}

}  // namespace
