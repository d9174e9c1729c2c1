// The account set and the set of groups other users share, over a real library: the shared
// list's stored form, a list from the sync controller becoming rows and placeholders, the
// panel's display records, opening a shared group once at a time, and the account set's rows.
// The window is a stand-in that keeps the library's properties and records what it is told.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/SharedGroupParams.h"
#include "app/groups/CProfileGroupSet.h"
#include "app/groups/CSharedGroupController.h"
#include "app/groups/CSharedGroupSet.h"
#include "app/groups/CSharedGroupsProgress.h"
#include "app/groups/GroupTypes.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/IdleTasks.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/TempDir.h"

namespace {

using Controller::ParameterVector;
using Ovalith::CBasePtr;
using RowProperty = Controller::GroupRowProperty;
namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;
using SharedList = CSharedGroupSet::SharedGroupList;

// Splits messages by code. Those below kFirstBroadcastCode are for the window: they are logged and
// answered 0. The rest go over the bus: a few are answered here in place of the library, and all
// others go back into the controller through AcceptMessage, so a set under test can reach its own
// controller as it would in the program.
class SharedWindowSide : public apptest::QuietWindowSide<CSharedGroupController> {
 public:
  // The properties are held by reference and belong to the fixture, so a list stored through one
  // window is still there when a second window is built over the same library.
  SharedWindowSide(HVServices::IDatabase* library, std::map<std::int32_t, std::string>& props)
      : db(library), properties(props) {}

  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    if (code < Controller::kFirstBroadcastCode) {
      window.push_back(code);
      // The parameters are copied, not kept by address, so a test can still read them after the
      // sender has returned.
      if (code == WindowMsg::kDisplaySharedGroups)
        shown.push_back(*Controller::Wire::Pointer<const DisplaySharedGroupsParams>(v.at(0)));
      if (code == WindowMsg::kDisplaySyncPanel)
        panels.push_back(Controller::Wire::Pointer<const DisplayGroupParams>(v.at(0))->groupID);
      return 0;
    }
    switch (code) {
      case BusMsg::kGetUserDatabase:
        v.push_back(0);
        Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
        return 1;
      case BusMsg::kGetDatabaseProperty: {
        auto it = properties.find(static_cast<std::int32_t>(v.at(0)));
        // A property never set answers 0 and leaves the caller's string untouched. One stored as
        // empty text still answers 1.
        if (it == properties.end()) return 0;
        *Controller::Wire::Pointer<std::string>(v.at(1)) = it->second;
        return 1;
      }
      case BusMsg::kSetDatabaseProperty:
        properties[static_cast<std::int32_t>(v.at(0))] =
            *Controller::Wire::Pointer<const std::string>(v.at(1));
        return 1;
      case BusMsg::kLibraryIsSyncDatabase:
        return synchronised ? 1 : 0;
      case BusMsg::kLastSyncSucceeded:
        return lastSyncOk ? 1 : 0;
      case BusMsg::kIsMenuEnabled:
        // Command 17 is the only one ever reported as enabled, and only while activityFeed is set.
        return v.at(0) == 17 && activityFeed ? 1 : 0;
      case BusMsg::kOpenSharedGroup: {
        // What the library controller does: once per progress that is not active.
        auto open = Controller::OpenSharedGroupMsg::Unpack(&v);
        // The test for an active progress must come before BeginProgress. An accepted open adds
        // one entry to both opened and held, while a refused one adds none. Both answer 0, so the
        // tests tell them apart by the lists.
        if (open->progress->IsActive()) return 0;
        open->progress->BeginProgress(0, 0, L"Signing in");
        opened.push_back(open->item->id);
        held.emplace_back(open->progress);
        return 0;
      }
      default:
        // The controller's answer is reduced to 1 or 0, so a row number or a negative code does
        // not get back to the sender.
        return AcceptMessage(code, &v) != 0 ? 1 : 0;
    }
  }
  bool LoadString(std::int64_t id, std::wstring& text) override {
    static const std::map<std::int64_t, std::wstring> strings{
        {36, L"Groups Shared by Others"}, {63, L"Sync Status"}, {64, L"Configure Sync"}};
    const auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }

  CBasePtr<HVServices::IDatabase> db;
  std::map<std::int32_t, std::string>& properties;
  bool synchronised = false, lastSyncOk = true, activityFeed = false;
  // Holds only codes below kFirstBroadcastCode, in the order they came. Tests clear it just before
  // the step whose messages they count.
  std::vector<std::int64_t> window;
  std::vector<DisplaySharedGroupsParams> shown;
  std::vector<std::string> panels;
  std::vector<std::wstring> opened;
  // These references keep each begun progress alive after the open call returns, so that to the
  // next call the open still looks under way.
  std::vector<CBasePtr<ISharedGroupProgress>> held;
};

class SharedGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Shared.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    apptest::RemoveAllIdleTasks();
  }
  void TearDown() override {
    // The groups pointer is let go and pending idle tasks are dropped before the library closes.
    // db is null when SetUp failed before creating the library, and TearDown still runs then.
    groups = nullptr;
    apptest::RemoveAllIdleTasks();
    if (db) (void)db->Close();
  }
  std::int64_t placeholders() {
    // Starting at -1 keeps a count that was never written from passing as zero placeholders.
    std::int64_t n = -1;
    EXPECT_EQ(groups->GetGroupCount(GroupType::kSharedPlaceholder, &n), 0);
    return n;
  }
  static void post(SharedWindowSide& c, const SharedList& list) {
    // The message carries the list's address, not a copy, so the list has to live until
    // AcceptMessage returns. The words are the group type, the list and 0.
    ParameterVector v{GroupType::kSharedPlaceholder, Controller::Wire::Word(&list), 0};
    (void)c.AcceptMessage(BusMsg::kPostToAutoGroups, &v);
  }
  static std::vector<std::wstring> labels(CSharedGroupSet& set) {
    std::vector<std::wstring> out;
    // GetCount is one more than the number of rows: 1 for an empty set, 3 for two rows. Rows are
    // numbered from 0, so the loop stops one short.
    for (std::int64_t row = 0; row + 1 < set.GetCount(); ++row) {
      std::wstring label;
      EXPECT_TRUE(set.GetLabel(row, label));
      out.push_back(label);
    }
    return out;
  }

  // Declared first and so destroyed last: the folder outlives the pointers to the library kept in
  // it.
  pf::test::TempDir dir;
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  std::map<std::int32_t, std::string> properties;
};

// Each key repeats the item's own id. The fields are owner, id, name and read-only. {B2} is
// written first, yet the tests expect {A1} as row 0, so row order does not follow the order
// written here.
const SharedList kTwoGroups{
    {L"{B2}", {L"vera@example.org", L"{B2}", L"Tide Pools", true}},
    {L"{A1}", {L"ode@example.net", L"{A1}", L"Köhler Notes", false}},
};

TEST_F(SharedGroupsTest, TheStoredListReadsBackAndMalformedPiecesAreSkipped) {
  SharedWindowSide c(db.get(), properties);
  c.Initialize(db.get(), 1);
  CSharedGroupSet* set = c.SharedGroupSet();
  ASSERT_NE(set, nullptr);
  post(c, kTwoGroups);
  const std::string stored = properties[Controller::DatabaseProperty::kSharedGroups];
  ASSERT_FALSE(stored.empty());
  // Every piece ends with "|", the last one included. That is how the reader tells a finished
  // piece from one cut short.
  EXPECT_EQ(stored.back(), '|');
  set->_sharedGroupsFromString(stored);
  ASSERT_EQ(set->SharedGroups().size(), 2u);
  for (const auto& [key, item] : kTwoGroups) {
    const SharedItem& back = set->SharedGroups().at(key);
    EXPECT_EQ(std::tie(back.owner, back.id, back.name, back.readOnly),
              std::tie(item.owner, item.id, item.name, item.readOnly));
  }

  // "e0ExfQ==" is "{A1}" in base64, "Tm90ZXM=" is "Notes".
  const struct {
    std::string text;
    std::vector<std::wstring> keys;
  } kCases[] = {
      {"", {}},
      {"e0ExfQ==;ode@example.net;e0ExfQ==;Tm90ZXM=;F|", {L"{A1}"}},
      {"e0ExfQ==;ode@example.net;e0ExfQ==;Tm90ZXM=|", {}},                // four fields
      {"e0ExfQ==;ode@example.net;e0ExfQ==;Tm90ZXM=;F;T|", {}},            // six fields
      {"e0ExfQ==;ode;x@example.net;e0ExfQ==;Tm90ZXM=;F|", {}},            // ";" in the sharer
      {"e0ExfQ==;ode@example.net;e0ExfQ==;Tm90ZXM=;F", {}},               // no closing "|"
      {"junk|e0ExfQ==;ode@example.net;e0ExfQ==;Tm90ZXM=;T|", {L"{A1}"}},  // the good piece kept
  };
  for (const auto& k : kCases) {
    // All cases read into the same set, so each read has to replace the list before it. The first
    // case, an empty text, must clear the two groups left from above.
    set->_sharedGroupsFromString(k.text);
    std::vector<std::wstring> keys;
    for (const auto& [key, item] : set->SharedGroups())
      keys.push_back(key);
    EXPECT_EQ(keys, k.keys) << k.text;
  }
}

TEST_F(SharedGroupsTest, AListFromTheSyncControllerBecomesRowsThePanelShowsAndCloseRemoves) {
  {
    // The inner block destroys this window before the second is built over the same library,
    // leaving only the library and the stored properties to carry over.
    SharedWindowSide c(db.get(), properties);
    c.Initialize(db.get(), 1);
    CSharedGroupSet* set = c.SharedGroupSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 1);
    post(c, kTwoGroups);
    EXPECT_EQ(placeholders(), 2);
    EXPECT_EQ(labels(*set), (std::vector<std::wstring>{L"ode@example.net, Köhler Notes",
                                                       L"vera@example.org, Tide Pools"}));

    // The heading shows every row's item in row order; a row shows its own.
    ASSERT_TRUE(c.Click(CSharedGroupController::kSharedPart, CGroupSetController::kHeading, false));
    ASSERT_TRUE(c.Click(CSharedGroupController::kSharedPart, 1, false));
    // One record for each click: shown[0] comes from the heading, shown[1] from row 1, which is
    // {B2}.
    ASSERT_EQ(c.shown.size(), 2u);
    EXPECT_EQ(c.shown[0].groupID, CSharedGroupSet::kSetId);
    EXPECT_EQ(c.shown[0].title, L"Groups Shared by Others");
    EXPECT_EQ(c.shown[0].displayMode, 5);
    ASSERT_EQ(c.shown[0].sharedItems.size(), 2u);
    EXPECT_EQ(c.shown[0].sharedItems[0].id, L"{A1}");
    EXPECT_EQ(c.shown[0].sharedItems[1].id, L"{B2}");
    ASSERT_EQ(c.shown[1].sharedItems.size(), 1u);
    EXPECT_EQ(c.shown[1].sharedItems[0].name, L"Tide Pools");
    EXPECT_TRUE(c.shown[1].sharedItems[0].readOnly);
    EXPECT_EQ(c.shown[1].title, L"vera@example.org, Tide Pools");
    EXPECT_FALSE(
        c.RightClick(CSharedGroupController::kSharedPart, CGroupSetController::kHeading, false));

    // Closing takes the placeholders away without reporting each deletion.
    c.window.clear();
    (void)c.AcceptMessage(BusMsg::kLibraryClosing, nullptr);
    EXPECT_EQ(placeholders(), 0);
    EXPECT_EQ(std::count(c.window.begin(), c.window.end(), WindowMsg::kGroupDeletedFromSet), 0);
  }
  // The next opening builds the rows again from the stored list; an empty list empties it all.
  SharedWindowSide c(db.get(), properties);
  c.Initialize(db.get(), 1);
  CSharedGroupSet* set = c.SharedGroupSet();
  set->RefreshSet();
  // Closing left no placeholders in the library, so these two rows can only come from the stored
  // property.
  EXPECT_EQ(labels(*set).size(), 2u);
  EXPECT_EQ(placeholders(), 2);
  post(c, {});
  EXPECT_EQ(properties[Controller::DatabaseProperty::kSharedGroups], "");
  EXPECT_EQ(placeholders(), 0);
  EXPECT_EQ(set->GetCount(), 1);
}

TEST_F(SharedGroupsTest, ALinkClickedTwiceWhileItOpensStartsOneOpen) {
  SharedWindowSide c(db.get(), properties);
  c.Initialize(db.get(), 1);
  const SharedItem item = kTwoGroups.at(L"{A1}");
  c.OpenSharedGroup("A80A", item);
  c.OpenSharedGroup("A80A", item);
  // The first open's progress is still active and held when the second call comes, so only one
  // entry is made.
  EXPECT_EQ(c.opened, std::vector<std::wstring>{L"{A1}"});
  // Once it has ended and been let go, the display starts afresh.
  ASSERT_EQ(c.held.size(), 1u);
  // Both steps are needed before a new open: ending makes the progress inactive, and clearing held
  // drops the window's reference to it.
  EXPECT_TRUE(c.held[0]->EndProgress());
  c.held.clear();
  c.OpenSharedGroup("A80A", item);
  EXPECT_EQ(c.opened.size(), 2u);
  EXPECT_EQ(static_cast<CSharedGroupsProgress*>(c.held[0].get())->Message(), L"Signing in");
}

TEST_F(SharedGroupsTest, TheAccountSetFollowsTheSyncState) {
  // The user name is a setting shared beyond this test, so its text is copied before being
  // overwritten and put back at the end.
  const std::wstring oldName = static_cast<const wchar_t*>(Common::Preferences::strSyncUserName);
  Common::Preferences::strSyncUserName = L"ode@example.net";
  SharedWindowSide c(db.get(), properties);
  c.Initialize(db.get(), 1);
  auto* set = dynamic_cast<CProfileGroupSet*>(c.SetOf(CGroupController::kProfileSet));
  ASSERT_NE(set, nullptr);
  struct Row {
    std::wstring label;
    std::int64_t icon;
    std::string id;
  };
  // A library that is not synchronised has the single configure row. A synchronised one has an
  // account row and a status row, and a failed last sync changes only the status icon, from 1093
  // to 1095.
  const struct {
    bool synchronised, lastSyncOk;
    std::vector<Row> rows;
  } kCases[] = {
      {false, true, {{L"Configure Sync", 1107, "130"}}},
      {true, true, {{L"ode@example.net", -1, "128"}, {L"Sync Status", 1093, "129"}}},
      {true, false, {{L"ode@example.net", -1, "128"}, {L"Sync Status", 1095, "129"}}},
  };
  for (const auto& k : kCases) {
    // The set asks for these flags by message, so they must be in place before RefreshSet.
    c.synchronised = k.synchronised;
    c.lastSyncOk = k.lastSyncOk;
    set->RefreshSet();
    ASSERT_EQ(set->GetCount(), static_cast<std::int64_t>(k.rows.size()) + 1);
    for (std::size_t i = 0; i < k.rows.size(); ++i) {
      const auto row = static_cast<std::int64_t>(i);
      std::wstring label;
      std::string id;
      EXPECT_TRUE(set->GetLabel(row, label));
      EXPECT_EQ(label, k.rows[i].label);
      EXPECT_EQ(set->GetSubPartProperty(row, RowProperty::kSmallIcon, 0), k.rows[i].icon);
      // -100 means the answer is text, written through the address passed as the last word, so id
      // is valid only after this call.
      EXPECT_EQ(set->GetSubPartProperty(row, RowProperty::kIdText, Controller::Wire::Word(&id)),
                -100);
      EXPECT_EQ(id, k.rows[i].id);
      EXPECT_EQ(set->GetSubPartFromID(id), row);
      EXPECT_EQ(set->GetSubPartFromName(label), row);
    }
    // The status or configure row asks for the sync panel; the account row does not.
    c.panels.clear();
    for (std::int64_t row = 0; row < set->GetCount() - 1; ++row)
      (void)set->Click(row, 12, false);
    // Every row was clicked, so a single entry also shows that the account row sent no request.
    EXPECT_EQ(c.panels, std::vector<std::string>{k.synchronised ? "129" : "130"});
  }

  // The hot spot opens the activity feed only while its command is enabled.
  std::wstring image;
  c.activityFeed = false;
  // Row 1 is the status row here because the last case left the library synchronised.
  EXPECT_FALSE(set->ClickEx(1, CGroupSetController::kHotSpot, 12, false));
  EXPECT_EQ(set->GetSubPartProperty(1, RowProperty::kHotSpotImage, Controller::Wire::Word(&image)),
            -2);
  c.activityFeed = true;
  EXPECT_TRUE(set->ClickEx(1, CGroupSetController::kHotSpot, 12, false));
  EXPECT_EQ(set->GetSubPartProperty(1, RowProperty::kHotSpotImage, Controller::Wire::Word(&image)),
            -100);
  EXPECT_EQ(image, L"activity-light");

  // The same state again only redraws the status row; a change rebuilds the set.
  c.window.clear();
  set->update_sync_status(true);
  // The whole log is compared: one redraw and no other window message.
  EXPECT_EQ(c.window, std::vector<std::int64_t>{WindowMsg::kRedrawPart});
  EXPECT_EQ(set->GetCount(), 3);
  c.synchronised = false;
  // The library's answer is changed first, then the set is told. The count drops from 3 to 2 as
  // the account and status rows give way to the configure row.
  set->update_sync_status(false);
  EXPECT_EQ(set->GetCount(), 2);
  std::wstring flag = L"x";
  EXPECT_EQ(CProfileGroupSet::_get_boolean_as_string(true, &flag), -100);
  EXPECT_EQ(flag, L"1");
  // False is written as empty text, not "0". flag still holds "1" from the call before, so the
  // check shows it was overwritten.
  EXPECT_EQ(CProfileGroupSet::_get_boolean_as_string(false, &flag), -100);
  EXPECT_EQ(flag, L"");
  Common::Preferences::strSyncUserName = oldName.c_str();
}

}  // namespace
