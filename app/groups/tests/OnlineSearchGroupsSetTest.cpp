// The Online Search set and its controller over a real library and the engine's connection
// service: the favourite connections become rows closed by "more...", a search's records
// arrive batch by batch into their connection's row from the temporary library, and that
// library lives in a private folder that goes when the library closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/COnlineSearchGroupController.h"
#include "app/groups/COnlineSearchGroupSet.h"
#include "app/groups/GroupPaneMessages.h"
#include "app/groups/GroupTypes.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/QuietWindowSide.h"

namespace {

namespace fs = std::filesystem;
using Controller::ParameterVector;
using Ovalith::CBasePtr;
using RowProperty = Controller::GroupRowProperty;
namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;

constexpr std::int64_t kPart = COnlineSearchGroupController::kOnlinePart;
// Sub-part properties: opens in no tab, the small icon, the retrieved references.
constexpr RowProperty kNoTab = RowProperty::kNoNewTab, kSmallIcon = RowProperty::kSmallIcon,
                      kCount = RowProperty::kReferenceCount;

// The library window as the online set sees it: the shown group, the connection chooser it
// may offer, the rows it is told to append, and the discard question's answer.
class OnlineWindowSide : public apptest::QuietWindowSide<COnlineSearchGroupController> {
 public:
  explicit OnlineWindowSide(HVServices::IDatabase* library) : db(library) {}

  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    switch (code) {
      case BusMsg::kGetUserDatabase:
        v.push_back(0);
        Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
        return 1;
      case WindowMsg::kGetDisplayedGroup:
        if (shownId.empty()) return 0;
        *Controller::GetDisplayedGroupMsg::Unpack(&v)->id = shownId;
        return 1;
      case WindowMsg::kChooseOnlineConnection:
        ++chooserOffers;
        return offersChooser ? 1 : 0;
      case Controller::AppendOnlineRecordsMsg::kCode:
        appended.push_back(Controller::AppendOnlineRecordsMsg::Unpack(&v)->records->GetCount());
        return 1;
      default:
        if (code < Controller::kFirstBroadcastCode) return 0;
        return AcceptMessage(code, &v) != 0 ? 1 : 0;
    }
  }
  bool LoadString(std::int64_t id, std::wstring& text) override {
    static const std::map<std::int64_t, std::wstring> strings{
        {11, L"Discard the references retrieved online?"}, {29, L"more..."}, {33, L"ONLINE"}};
    const auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }
  bool DisplayError(const std::wstring& text, std::int32_t&, std::int32_t) override {
    said.push_back(text);
    return true;
  }
  bool DisplayWarning(const std::wstring& text, std::int32_t& answer, std::int32_t) override {
    said.push_back(text);
    answer = discard ? 1 : 2;
    return true;
  }

  CBasePtr<HVServices::IDatabase> db;
  std::string shownId;
  bool offersChooser = false;
  int chooserOffers = 0;
  std::vector<std::int64_t> appended;
  std::vector<std::wstring> said;
  bool discard = false;
};

class OnlineSearchGroupsSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(home.path() / "Online.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    fs::create_directories(home.path() / "Connections");
    ASSERT_EQ(GetConnectionService()->SetFolder((home.path() / "Connections").wstring().c_str()),
              0);
    ASSERT_EQ(GetConnectionService()->ClearFavorites(), 0);
    for (const wchar_t* name : {L"Ashgrove Catalogue", L"Brindle Union List"}) {
      CBasePtr<Refloom::IFilter> connection;
      ASSERT_EQ(GetConnectionService()->CreateNew(name, connection.Out()), 0);
      (void)connection->SetParam(56, 0, L"127.0.0.1");
      const fs::path file = home.path() / "Connections" / (std::wstring(name) + L".ozz");
      ASSERT_EQ(GetConnectionService()->SaveFile(connection.get(), file.wstring().c_str(), true),
                0);
      ASSERT_EQ(GetConnectionService()->AddFavorite(name), 0);
    }
  }
  void TearDown() override {
    (void)GetConnectionService()->ClearFavorites();
    groups = nullptr;
    if (db) (void)db->Close();
  }
  static std::vector<std::wstring> rows(COnlineSearchGroupSet& set) {
    std::vector<std::wstring> out;
    for (std::int64_t row = 0; row < set.GetCount() - 1; ++row) {
      std::wstring label;
      EXPECT_TRUE(set.GetLabel(row, label));
      out.push_back(label);
    }
    return out;
  }
  std::int64_t onlineGroups() {
    std::int64_t n = -1;
    EXPECT_EQ(groups->GetGroupCount(GroupType::kOnline, &n), 0);
    return n;
  }
  // New references saved into a library, as a list.
  static CBasePtr<HVServices::IRecordList> saved(HVServices::IDatabase* library, int count) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    for (int i = 0; i < count; ++i) {
      CBasePtr<Refloom::IParsedRecord> record;
      CBasePtr<HVServices::IString> key;
      EXPECT_EQ(GetRecordParser()->NewRecord(library, record.Out()), 0);
      EXPECT_EQ(record->Save(0, key.Out()), 0);
      EXPECT_EQ(list->AddRecordKey(key->c_str()), 0);
    }
    return list;
  }

  // Favourites are kept in the user's data folder: a home of the test's own.
  apptest::ScopedHome home;
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
};

TEST_F(OnlineSearchGroupsSetTest, TheFavouritesAreRowsAndMoreOffersTheChoiceOfAnother) {
  OnlineWindowSide c(db.get());
  c.Initialize(db.get(), 1);
  ASSERT_NE(c.OnlineSet(), nullptr);
  COnlineSearchGroupSet& set = *c.OnlineSet();
  EXPECT_EQ(rows(set),
            (std::vector<std::wstring>{L"Ashgrove Catalogue", L"Brindle Union List", L"more..."}));
  EXPECT_EQ(onlineGroups(), 2) << "\"more...\" is no group of the library";

  // "more..." is the last row: no icon, no count, no tab, neither deleted nor a menu.
  const std::int64_t more = 2;
  EXPECT_TRUE(set.IsVirtualGroup(more));
  EXPECT_FALSE(set.IsVirtualGroup(0));
  EXPECT_EQ(set.GetSubPartProperty(more, kSmallIcon, 0), -1);
  EXPECT_EQ(set.GetSubPartProperty(more, kCount, 0), -1);
  EXPECT_EQ(set.GetSubPartProperty(more, kNoTab, 0), 1);
  EXPECT_NE(set.GetSubPartProperty(0, kSmallIcon, 0), -1);
  EXPECT_FALSE(set.RemoveGroup(more, true));
  EXPECT_FALSE(c.RightClick(kPart, more, false));

  // Clicking it asks the window for its chooser; a window without one says so.
  EXPECT_TRUE(c.Click(kPart, more, false));
  EXPECT_EQ(c.said, std::vector<std::wstring>{Controller::DialogId::kNotBuiltMessage});
  c.offersChooser = true;
  c.said.clear();
  EXPECT_TRUE(c.Click(kPart, more, false));
  EXPECT_EQ(c.chooserOffers, 2);
  EXPECT_TRUE(c.said.empty());

  // Deleting a connection's group takes it out of the favourites; a connection no longer a
  // favourite loses its group at the next refresh.
  ASSERT_TRUE(set.RemoveGroup(0, false));
  bool favourite = true;
  ASSERT_EQ(GetConnectionService()->IsFavorite(L"Ashgrove Catalogue", &favourite), 0);
  EXPECT_FALSE(favourite);
  ASSERT_EQ(GetConnectionService()->RemoveFavorite(L"Brindle Union List"), 0);
  set.RefreshSet();
  EXPECT_EQ(rows(set), std::vector<std::wstring>{L"more..."});
  EXPECT_EQ(onlineGroups(), 0);
}

TEST_F(OnlineSearchGroupsSetTest, RecordsArriveBatchByBatchIntoTheirConnectionsRow) {
  OnlineWindowSide c(db.get());
  c.Initialize(db.get(), 1);
  ASSERT_NE(c.OnlineSet(), nullptr);
  COnlineSearchGroupSet& set = *c.OnlineSet();
  CBasePtr<HVServices::IDatabase> temporary;
  ParameterVector ask = Controller::GetTempDatabaseMsg{&temporary}.Pack();
  ASSERT_EQ(c.AcceptMessage(Controller::GetTempDatabaseMsg::kCode, &ask), 1);
  ASSERT_TRUE(temporary);

  // The first row is shown: each batch is appended to the list as it arrives.
  std::string shown;
  ASSERT_TRUE(set.GetSubPartProperty(0, RowProperty::kIdText, Controller::Wire::Word(&shown)) != 0);
  c.shownId = shown;
  const std::wstring name = L"Ashgrove Catalogue";
  for (int batch : {2, 3}) {
    CBasePtr<HVServices::IRecordList> records = saved(temporary.get(), batch);
    ParameterVector post =
        Controller::PostGroupMsg{GroupType::kOnline, &name, false, records.get(), false, nullptr}
            .Pack();
    EXPECT_EQ(c.AcceptMessage(BusMsg::kPostGroup, &post), 0) << "the first row";
  }
  EXPECT_EQ(c.appended, (std::vector<std::int64_t>{2, 5}));
  EXPECT_EQ(set.GetSubPartProperty(0, kCount, 0), 5);
  EXPECT_EQ(set.GetSubPartProperty(1, kCount, 0), 0);
  EXPECT_EQ(set.GetSubPartProperty(CGroupSetController::kHeading, kCount, 0), 5);
  EXPECT_EQ(db->GetRecordCount(), 0) << "the references stay in the temporary library";

  // A connection with no row takes none; the search asks the count and empties the row.
  const std::wstring stranger = L"Unknown Catalogue";
  CBasePtr<HVServices::IRecordList> one = saved(temporary.get(), 1);
  ParameterVector lost =
      Controller::PostGroupMsg{GroupType::kOnline, &stranger, false, one.get(), false, nullptr}
          .Pack();
  EXPECT_EQ(c.AcceptMessage(BusMsg::kPostGroup, &lost), CGroupSetController::kNotInSet);
  ParameterVector count = Controller::OnlineGroupCountMsg{&name}.Pack();
  EXPECT_EQ(c.AcceptMessage(BusMsg::kOnlineGroupCount, &count), 5);
  ParameterVector clear = Controller::ClearOnlineGroupMsg{&name}.Pack();
  EXPECT_EQ(c.AcceptMessage(BusMsg::kClearOnlineGroup, &clear), 1);
  EXPECT_EQ(set.GetSubPartProperty(0, kCount, 0), 0);
}

TEST_F(OnlineSearchGroupsSetTest, TheTemporaryLibraryIsPrivateAndGoesWhenTheLibraryCloses) {
  OnlineWindowSide c(db.get());
  c.Initialize(db.get(), 1);
  CBasePtr<HVServices::IDatabase> temporary;
  ASSERT_TRUE(c.get_alternate_database(temporary) && temporary);
  const fs::path folder = c.TemporaryFolder();
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  CBasePtr<HVServices::IDatabase> again;
  ASSERT_TRUE(c.get_alternate_database(again));
  EXPECT_EQ(again.get(), temporary.get()) << "one temporary library for the window";

  // Nothing retrieved: the library closes without a question.
  EXPECT_EQ(c.AcceptMessage(BusMsg::kShouldCloseLibrary, nullptr), 0);
  EXPECT_TRUE(c.said.empty());
  // References retrieved: the user is asked, and keeping them keeps the library open.
  const std::wstring name = L"Brindle Union List";
  CBasePtr<HVServices::IRecordList> records = saved(temporary.get(), 3);
  ParameterVector post =
      Controller::PostGroupMsg{GroupType::kOnline, &name, false, records.get(), false, nullptr}
          .Pack();
  ASSERT_EQ(c.AcceptMessage(BusMsg::kPostGroup, &post), 1);
  EXPECT_EQ(c.AcceptMessage(BusMsg::kShouldCloseLibrary, nullptr), 1);
  EXPECT_EQ(c.said, std::vector<std::wstring>{L"Discard the references retrieved online?"});
  c.discard = true;
  EXPECT_EQ(c.AcceptMessage(BusMsg::kShouldCloseLibrary, nullptr), 0);

  // Closing removes the folder with the library and the online groups of the user's library.
  temporary = nullptr;
  again = nullptr;
  (void)c.AcceptMessage(BusMsg::kLibraryClosing, nullptr);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(c.TemporaryDatabase(), nullptr);
  EXPECT_EQ(onlineGroups(), 0);
  EXPECT_EQ(c.OnlineSet()->RetrievedCount(), 0);
}

}  // namespace
