// The groups of a library window as the program assembles it, over the sample library: the
// user's group sets and their groups stand under My Groups in the pane's tree (also once the
// library is opened again from its stored set list), the window's group posts answer the
// engine 23008 where the group controller refuses them, and journal matching of the shown
// group signs in to the account and hands its references to the journal-matching service
// (both on loopback); a group a sync run deletes leaves its set and the pane, and references
// sent to the Trash leave the combined groups built from their groups.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseSync.h"
#include "Refloom/IDbSyncActivity.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/Search/StorableSearchSpec.h"
#include "app/core/Common/SetSearch/CBinaryOperatorTerm.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsTreeNode.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/Sync/ActivityPopover.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CSyncController.h"
#include "app/library/controllers/sync/SyncGroupRules.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/webcall/testsupport/JournalMatchingTestService.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "formats/webclient/Venuefit.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/TableView.h"

namespace {

namespace fs = std::filesystem;

class GroupsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application);
    setup.application->finishLaunching();
    path = home.path() / "Groups Window.ozk";
    std::string error;
    ASSERT_GT(Refloom::MakeSampleLibrary(path, error), 0) << error;
  }
  void TearDown() override {
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }
  LibraryDocument* open() {
    doc = pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
        pf::String::literal(path.string()), true);
    return dynamic_cast<LibraryDocument*>(doc.get());
  }
  // The pane's node whose row is labelled so; none when no row is.
  static GroupsTreeNode* nodeLabelled(GroupsPaneController& pane, const std::wstring& label) {
    for (const auto& node : pane.treeNodes()) {
      std::optional<OGroupCellData> data =
          node ? pane.cellDataFromTreeNode(node.get()) : std::nullopt;
      if (data && data->label() == label) return node.get();
    }
    return nullptr;
  }
  static std::wstring labelOf(GroupsPaneController& pane, GroupsTreeNode* node) {
    std::optional<OGroupCellData> data = node ? pane.cellDataFromTreeNode(node) : std::nullopt;
    return data ? data->label() : L"(none)";
  }
  // The stored id of the set whose heading is labelled so; empty when there is none.
  static std::string setIdOf(LibraryDocument& library, const std::wstring& label) {
    GroupsPaneController* pane = library.groupsViewController();
    auto* groups = dynamic_cast<CGroupController*>(library.getGroupController());
    GroupsTreeNode* node = pane ? nodeLabelled(*pane, label) : nullptr;
    std::optional<OGroupCellData> data = node ? pane->cellDataFromTreeNode(node) : std::nullopt;
    std::int64_t part = 0, subPart = 0;
    std::string id;
    if (!groups || !data || !data->partCodes_subpart(part, subPart) || !groups->SetOf(part) ||
        !groups->SetOf(part)->GetSetId(id))
      return std::string();
    return id;
  }
  // How many groups of the library have that name (any type).
  static std::uint32_t groupsNamed(LibraryDocument& library, const std::string& name) {
    Ovalith::CBasePtr<HVServices::IGroups> groups;
    std::uint32_t count = 0;
    if (library.getUserDatabase()->GetGroups(groups.Out()) != 0) return 0;
    for (std::int32_t type : {2, 3, 4}) {
      Ovalith::CBasePtr<HVServices::IStringList> ids;
      if (groups->GetGroupIdsByName(name.c_str(), type, ids.Out()) == 0 && ids)
        count += ids->size();
    }
    return count;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  Refloom::ApplicationSetup setup;
  pf::test::ScriptedUserAgent agent;
  fs::path path;
  pf::Ref<pf::Document> doc;
};

TEST_F(GroupsWindow, TheUsersSetsAndTheirGroupsStandUnderMyGroups) {
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
    LibraryDocument* library = open();
    ASSERT_TRUE(library && library->groupsViewController());
    GroupsPaneController& pane = *library->groupsViewController();
    GroupsTreeNode* mine = nodeLabelled(pane, L"My Groups");
    GroupsTreeNode* custom = nodeLabelled(pane, L"Custom Groups");
    ASSERT_TRUE(mine && custom) << pane.dumpRows();
    EXPECT_EQ(mine->parent, pane.rootNode());
    EXPECT_EQ(custom->parent, mine) << labelOf(pane, custom->parent) << "\n" << pane.dumpRows();
    // The pane's own sets stand beside My Groups.
    for (const wchar_t* own : {L"Find Full Text", L"Online Search"}) {
      if (GroupsTreeNode* set = nodeLabelled(pane, own)) {
        EXPECT_EQ(set->parent, pane.rootNode()) << own;
      }
    }
    if (opening == 0) {
      // A group made in the custom set sits under that set's heading.
      Ovalith::CBasePtr<HVServices::IRecordList> all = library->GetRecordList();
      const std::string customId = setIdOf(*library, L"Custom Groups");
      ASSERT_FALSE(customId.empty());
      ASSERT_EQ(
          library->postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
              3, pf::String::literal("Lagoon Studies"), false, all.get(), true, customId.c_str()),
          0);
    }
    GroupsTreeNode* lagoon = nodeLabelled(pane, L"Lagoon Studies");
    ASSERT_TRUE(lagoon) << pane.dumpRows();
    EXPECT_EQ(lagoon->parent, custom) << labelOf(pane, lagoon->parent) << "\n" << pane.dumpRows();
    // The tree kept row by row is the tree read afresh.
    std::vector<std::wstring> kept;
    for (const auto& node : pane.treeNodes())
      kept.push_back(node ? labelOf(pane, node->parent) : L"-");
    pane.reloadData();
    std::vector<std::wstring> fresh;
    for (const auto& node : pane.treeNodes())
      fresh.push_back(node ? labelOf(pane, node->parent) : L"-");
    EXPECT_EQ(kept, fresh);
    doc->close();
    doc = nullptr;
  }
}

TEST_F(GroupsWindow, AGroupPostTheGroupControllerRefusesAnswers23008) {
  LibraryDocument* opened = open();
  ASSERT_TRUE(opened && opened->getGroupController());
  LibraryDocument& library = *opened;
  Ovalith::CBasePtr<HVServices::IRecordList> all = library.GetRecordList();
  const std::string customId = setIdOf(library, L"Custom Groups");
  ASSERT_FALSE(customId.empty());
  const auto post = [&](std::int64_t type, const char* name, const char* set) {
    return library.postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
        type, pf::String::literal(name), false, all.get(), true, set);
  };
  struct Case {
    const char* what;
    std::function<HVServices::HVResult()> request;
    HVServices::HVResult answer;
    const char* group;    // a group that then exists (or not)
    std::uint32_t count;  // how many groups of that name the library holds afterwards
  };
  constexpr HVServices::HVResult kRefused = HVServices::kErrNoProperty;
  const Case cases[] = {
      {"a custom group into the custom set", [&] { return post(3, "Posted", customId.c_str()); }, 0,
       "Posted", 1},
      {"a custom group into the set of the selected row's nearest user set",
       [&] { return post(3, "Placed", nullptr); }, 0, "Placed", 1},
      {"a custom group into an unknown set", [&] { return post(3, "Astray", "no such set"); },
       kRefused, "Astray", 0},
      {"a smart group through the group post", [&] { return post(4, "Smartly", nullptr); },
       kRefused, "Smartly", 0},
      {"an automatic group",
       [&] {
         return library.postAutoGroup_pRecords_icon_iconLarge(pf::String::literal("Found Now"),
                                                              all.get(), -1, -1);
       },
       0, "Found Now", 1},
      {"the same automatic group again, refilled",
       [&] {
         return library.postAutoGroup_pRecords_icon_iconLarge(pf::String::literal("Found Now"),
                                                              all.get(), -1, -1);
       },
       0, "Found Now", 1},
      {"a file-type group without its type",
       [&] {
         return library.postAutoGroupWithIconRule_pRecords_szExt("Typed", all.get(), nullptr);
       },
       kRefused, "Typed", 0},
      {"a file-type group",
       [&] { return library.postAutoGroupWithIconRule_pRecords_szExt("Typed", all.get(), "pdf"); },
       0, "Typed", 1},
      {"an automatic group deleted", [&] { return library.deleteAutoGroup("Found Now"); }, 0,
       "Found Now", 0},
      {"an automatic group that is not there deleted",
       [&] { return library.deleteAutoGroup("Never Made"); }, kRefused, "Never Made", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.request(), c.answer);
    EXPECT_EQ(groupsNamed(library, c.group), c.count);
  }
  doc->close();
}

TEST_F(GroupsWindow, JournalMatchingOfTheShownGroupSignsInAndSendsItsReferences) {
  constexpr char kUser[] = "quill@example.org";
  constexpr char kPassword[] = "tidewater-42";
  pf::test::ScopedEnv env;
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
    env.set(name, nullptr);
  pf::test::MemoryKeychain::Installed keychain;
  pf::test::TempDir downloads{"refloom-journal-downloads"};
  SyncTransportOptions transport;
  transport.downloadFolder = downloads.path();
  SyncTransportOptions::Install(transport);
  // The account's sync service and its journal-matching service on one loopback server.
  SyncTestService::Service service;
  SyncTestService::JournalMatchingTestService journal(service);
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    account.AddUser(kUser, kPassword, "uid-quill", "Quill Marsh");
  });
  // What the test sets process-wide, put back however it ends.
  struct Restore {
    Venuefit::ClientSettings installed = Venuefit::ClientSettings::Current();
    ~Restore() {
      Controller::SetAlertPresenter(nullptr);
      Common::Preferences::strSyncUserName = L"";
      Common::Preferences::strSyncPassword = L"";
      Venuefit::ClientSettings::Install(installed);
    }
  } restore;
  Venuefit::ClientSettings settings = restore.installed;
  settings.jsonServer = [&journal] { return journal.Address(); };
  Venuefit::ClientSettings::Install(settings);
  Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kUser).c_str();
  Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kPassword).c_str();
  std::vector<std::wstring> alerts;
  Controller::SetAlertPresenter([&](const Controller::AlertContent& c) {
    alerts.push_back(c.messageText);
    return std::optional<std::int32_t>(1);
  });
  pf::test::RecordingWorkspace workspace;

  LibraryDocument* opened = open();
  ASSERT_TRUE(opened && opened->libraryController() && opened->groupsViewController());
  LibraryDocument& library = *opened;
  auto* groups = dynamic_cast<CGroupController*>(library.getGroupController());
  ASSERT_TRUE(groups);
  // The library's account calls go to the loopback sync service.
  const std::wstring server = pf::utf8ToWideReplacing(service.Url() + "?clientid=test-client");
  for (const wchar_t* key : {Transfer::kServer, Transfer::kFileAttachmentsXRPCServiceUrl})
    library.libraryController()->TransferDetails()->SetInfo(key, server.c_str());
  // A group of two of the library's references, shown.
  Ovalith::CBasePtr<HVServices::IRecordList> all = library.GetRecordList(), two;
  ASSERT_GE(all->GetCount(), 3);
  ASSERT_EQ(all->CopyRange(0, 2, two.Out()), 0);
  ASSERT_EQ(library.postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
                3, pf::String::literal("Estuary Reading"), false, two.get(), true, nullptr),
            0);
  GroupsPaneController& pane = *library.groupsViewController();
  long row = -1;
  for (long r = 0; r < pane.rowCount() && row < 0; ++r)
    if (pane.rowText(r).rfind(L"Estuary Reading", 0) == 0) row = r;
  ASSERT_GE(row, 0) << pane.dumpRows();
  pane.userSelectsRow(row);

  // Enabled with the pane's focus and a shown group that holds references.
  std::wstring title;
  std::int64_t kind = 0;
  EXPECT_TRUE(groups->IsMenuEnabled(Controller::MenuId::kGroupVenuefit, true, title, kind));
  EXPECT_EQ(title, L"Journal Matching");
  EXPECT_FALSE(groups->IsMenuEnabled(Controller::MenuId::kGroupVenuefit, false, title, kind));

  // Sharing Status follows the row's icon, which sync gives a group the account says is shared.
  EXPECT_FALSE(groups->IsMenuEnabled(Controller::MenuId::kShareGroupStatus, true, title, kind));
  {
    Ovalith::CBasePtr<HVServices::IGroups> store;
    ASSERT_EQ(library.getUserDatabase()->GetGroups(store.Out()), 0);
    Ovalith::CBasePtr<HVServices::IStringList> named;
    ASSERT_EQ(store->GetGroupIdsByName("Estuary Reading", 3, named.Out()), 0);
    ASSERT_EQ(named->size(), 1u);
    Ovalith::CBasePtr<HVServices::IGroup> estuary;
    ASSERT_EQ(store->GetGroup(named->item(0), estuary.Out()), 0);
    ASSERT_EQ(estuary->SetProperty("ICON", "1087"), 0);
    ASSERT_EQ(store->StoreGroup(named->item(0)), 0);
  }
  EXPECT_TRUE(groups->IsMenuEnabled(Controller::MenuId::kShareGroupStatus, true, title, kind));

  // A refused sign-in is told, and nothing reaches the journal service or the browser.
  Common::Preferences::strSyncPassword = L"not the password";
  groups->Menu(Controller::MenuId::kGroupVenuefit, true);
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_FALSE(service.Journal().empty()) << "the account was asked";
  EXPECT_TRUE(journal.Calls().empty());
  EXPECT_TRUE(workspace.openedURLs.empty());
  alerts.clear();
  service.ClearJournal();
  Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kPassword).c_str();

  // The run: the account's sign-in, then a request and the group's two references as its
  // citations under the account's token; the recommendation page opens for that request.
  groups->Menu(Controller::MenuId::kGroupVenuefit, true);
  EXPECT_TRUE(alerts.empty()) << pf::wideToUtf8Replacing(alerts.front());
  const std::vector<SyncTestService::JournalEntry> sync = service.Journal();
  ASSERT_FALSE(sync.empty());
  ASSERT_FALSE(sync.front().functions.empty());
  EXPECT_EQ(sync.front().functions.front(), "UserStore.authenticate");
  ASSERT_EQ(journal.Methods(),
            (std::vector<std::string>{"Venuefit.getRequestID", "Venuefit.addCitations"}));
  const std::vector<SyncTestService::JournalMatchingTestService::Call> calls = journal.Calls();
  const std::string token = calls[1].authToken;
  EXPECT_FALSE(token.empty());
  EXPECT_EQ(calls[0].authToken, token);
  EXPECT_TRUE(journal.Tokens().empty()) << "the service's own sign-in is not used";
  const nlohmann::json added = nlohmann::json::parse(calls[1].body, nullptr, false);
  const nlohmann::json args =
      added.is_object() ? added.value("/api/0/args"_json_pointer, nlohmann::json::object())
                        : nlohmann::json::object();
  EXPECT_EQ(args.value("p1", ""), journal.RequestIds().at(0)) << calls[1].body;
  const nlohmann::json citations = args.value("p2", nlohmann::json::array());
  ASSERT_EQ(citations.size(), 2u) << calls[1].body;
  for (const nlohmann::json& citation : citations)
    EXPECT_TRUE(citation.is_object() && citation.contains("title")) << citation.dump();
  ASSERT_EQ(workspace.openedURLs.size(), 1u);
  const std::string& page = workspace.openedURLs[0];
  EXPECT_NE(page.find("/recommendjournal?token=" + token + "&req=" + journal.RequestIds().at(0) +
                      "&partnerApp=Refloom%2020&client_id=Q7xKpL2vRt9NmWc4HsDyB8e"),
            std::string::npos)
      << page;

  // With the (empty) Trash shown the command is off.
  long trash = -1;
  for (long r = 0; r < pane.rowCount() && trash < 0; ++r)
    if (pane.rowText(r).rfind(L"Trash", 0) == 0) trash = r;
  ASSERT_GE(trash, 0) << pane.dumpRows();
  pane.userSelectsRow(trash);
  EXPECT_FALSE(groups->IsMenuEnabled(Controller::MenuId::kGroupVenuefit, true, title, kind));

  doc->close();
}

// The program's side of a local identity, to find a reference's sync tracking.
class ActivityItemId : public Ovalith::CBaseObject<Refloom::IDatabaseSync::ISyncItemID> {
 public:
  explicit ActivityItemId(std::uint64_t recnum) : m_recnum(recnum) {}
  std::uint32_t GetType() noexcept override { return Refloom::IDatabaseSync::kItemReference; }
  std::uint64_t GetID() noexcept override { return m_recnum; }
  const wchar_t* GetID2() noexcept override { return L""; }

 private:
  std::uint64_t m_recnum;
};

TEST_F(GroupsWindow, TheActivityFeedCommandShowsTheKeptEntriesAndChoosingOneClosesIt) {
  LibraryDocument* library = open();
  ASSERT_TRUE(library && library->groupsViewController());
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  // A reference the service knows, and a member's edit of it in the kept feed.
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  ASSERT_GT(all->GetCount(), 1);
  Ovalith::CBasePtr<HVServices::IString> key;
  ASSERT_EQ(all->GetRecordKey(1, key.Out()), 0);
  std::int64_t recnum = 0;
  ASSERT_EQ(db->GetRecordNumber(key->c_str(), &recnum), 0);
  Ovalith::CBasePtr<Refloom::IDatabaseSync> sync;
  ASSERT_EQ(GetDatabaseExtension()->GetDatabaseSync(db.get(), sync.Out()), 0);
  Ovalith::CBasePtr<ActivityItemId> id(new ActivityItemId(static_cast<std::uint64_t>(recnum)));
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemCursor> items;
  ASSERT_EQ(sync->GetItemsByID(id.get(), items.Out()), 0);
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItem> item;
  ASSERT_EQ(items->GetItem(item.Out()), 0);
  const std::uint64_t usn = 7;
  ASSERT_EQ(item->Set("ref-guid-7", &usn, nullptr), 0);
  Ovalith::CBasePtr<Refloom::IDbSyncActivity> activity;
  ASSERT_EQ(sync->GetActivity(activity.Out()), 0);
  Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> feed;
  ASSERT_EQ(activity->CreateActivityList(feed.Out()), 0);
  ASSERT_EQ(feed->AddActivity("u-ada", "ref-guid-7", Refloom::IDbSyncActivity::kActivityReference,
                              Refloom::IDbSyncActivity::kActionUpdate, 1709546700000, "Ada Quill",
                              8, 1, ""),
            0);
  ASSERT_EQ(activity->AddActivities(feed.get()), 0);

  // The Activity Feed command shows the popover beside the groups pane.
  pf::Ref<pf::Object> keep(library);
  library->OnActivityFeed(nullptr);
  ActivityPopover* popover = library->activityPopover();
  ASSERT_TRUE(popover && popover->popover() && popover->popover()->isShown());
  ASSERT_EQ(popover->displayItems().size(), 2u);
  EXPECT_EQ(popover->displayItems()[1]->displayText.displayUtf8(),
            "Ada Quill modified 1 reference");
  EXPECT_TRUE(popover->displayItems()[1]->canSelect);

  // Choosing the entry has the library controller show that reference; the popover closes.
  popover->outlineView()->selectRowIndexes_byExtendingSelection({1}, false);
  EXPECT_FALSE(popover->popover()->isShown());
  GroupsPaneController& pane = *library->groupsViewController();
  long row = -1;
  for (long r = 0; r < pane.rowCount() && row < 0; ++r)
    if (pane.rowText(r).rfind(L"Activity", 0) == 0) row = r;
  ASSERT_GE(row, 0) << pane.dumpRows();
  EXPECT_EQ(pane.rowText(row), L"Activity (1)") << pane.dumpRows();
  EXPECT_EQ(library->currentRecordList()->GetCount(), 1) << pane.dumpRows();
}

// A smart group's rule written by a sync run while the window is open: the pane's group
// shows what the new rule finds at once, without the library being opened again.
TEST_F(GroupsWindow, ASmartGroupsRuleThatASyncRunChangesShowsItsNewResultInTheOpenWindow) {
  LibraryDocument* library = open();
  ASSERT_TRUE(library && library->groupsViewController() && library->libraryController());
  GroupsPaneController& pane = *library->groupsViewController();
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  const auto titleContains = [](const wchar_t* words) {
    Common::SearchTerm term;
    term.fieldID = HVServices::Fields::kTitle;
    term.fieldName = L"Title";
    term.value = words;
    Common::SearchSpec spec;
    spec.terms.push_back(term);
    std::string xml;
    EXPECT_TRUE(Common::StorableSearchSpec(spec).make_storable_xml(xml));
    return xml;
  };
  ASSERT_EQ(library->postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
                pf::String::literal("Reading"), titleContains(L"groundwater").c_str(), false,
                nullptr, nullptr),
            0);
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  ASSERT_EQ(groups->GetGroupIdsByName("Reading", 4, ids.Out()), 0);
  ASSERT_TRUE(ids && ids->size() == 1);
  const std::string id = ids->item(0);
  // The titles of the group's members, as its task left them.
  const auto members = [&] {
    std::vector<std::wstring> titles;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (groups->GetGroup(id.c_str(), group.Out()) != 0) return titles;
    for (std::int64_t i = 0; i < group->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      OZRecord record;
      if (group->GetRecordKey(i, key.Out()) == 0 && key) LoadXML(db.get(), key->c_str(), record);
      titles.push_back(record.GetField(HVServices::Fields::kTitle).text);
    }
    return titles;
  };
  const auto settle = [&](const std::vector<std::wstring>& wanted) {
    for (int turn = 0; turn < 1000 && members() != wanted; ++turn) {
      (void)CIdleTaskManager::Instance().DoIdleTasks();
      runtime.driver().runFor(0.005);
    }
    return members();
  };
  const std::wstring groundwater = L"Seasonal variation of nitrate in groundwater",
                     estuaries = L"Tide-driven sediment transport in shallow estuaries";
  ASSERT_EQ(settle({groundwater}), std::vector<std::wstring>{groundwater});

  // A run's step for a group changed on the server: its rule written while the server's
  // changes are applied.
  auto* sync = library->libraryController()->FindSubController<CSyncController>();
  ASSERT_TRUE(sync);
  Ovalith::CBasePtr<Refloom::IDatabaseSync> tracking;
  ASSERT_EQ(GetDatabaseExtension()->GetDatabaseSync(db.get(), tracking.Out()), 0);
  Ovalith::CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->GetGroup(id.c_str(), group.Out()), 0);
  CGetRecordData item;
  item.SetSpec("<?xml version=\"1.0\" encoding=\"UTF-8\"?><group version=\"1\"><rules><rule>" +
               pf::xmlEscaped("SEARCH;" + titleContains(L"estuaries")) + "</rule></rules></group>");
  ASSERT_EQ(tracking->SetApplyingServerChanges(true), 0);
  EXPECT_TRUE(sync->GroupRules().SetRules(item, group.get()));
  EXPECT_EQ(groups->StoreGroup(id.c_str()), 0);
  ASSERT_EQ(tracking->SetApplyingServerChanges(false), 0);
  // The run's end, as the sync controller tells it to every controller of the window.
  HVServices::ParameterVector finished{5, 1};
  (void)library->sendControllerNotification_pParams_bDefer(Controller::BusMsg::kSyncFinished,
                                                           &finished, false);

  EXPECT_EQ(settle({estuaries}), std::vector<std::wstring>{estuaries});
  // Shown in the window, too.
  long row = -1;
  for (long r = 0; r < pane.rowCount() && row < 0; ++r)
    if (pane.rowText(r).rfind(L"Reading", 0) == 0) row = r;
  ASSERT_GE(row, 0) << pane.dumpRows();
  pane.userSelectsRow(row);
  Ovalith::CBasePtr<HVServices::IRecordList> shown = library->currentRecordList();
  ASSERT_TRUE(shown && shown->GetCount() == 1) << pane.dumpRows();
  Ovalith::CBasePtr<HVServices::IString> key;
  ASSERT_EQ(shown->GetRecordKey(0, key.Out()), 0);
  OZRecord record;
  LoadXML(db.get(), key->c_str(), record);
  EXPECT_EQ(record.GetField(HVServices::Fields::kTitle).text, estuaries);
}

// A group that a sync run deletes while the window is open (the run expunges it in the engine
// while it applies the service's changes) leaves its set and the pane: the sets hear the
// engine's notices themselves, from the moment the window stands.
TEST_F(GroupsWindow, AGroupASyncRunDeletesLeavesItsSetAndThePane) {
  LibraryDocument* library = open();
  ASSERT_TRUE(library && library->groupsViewController());
  GroupsPaneController& pane = *library->groupsViewController();
  auto* controller = dynamic_cast<CGroupController*>(library->getGroupController());
  ASSERT_TRUE(controller);
  // No time passes: the run deletes the group before the window has told its controllers
  // that the library is open.
  Ovalith::CBasePtr<HVServices::IRecordList> all = library->GetRecordList();
  const std::string customId = setIdOf(*library, L"Custom Groups");
  ASSERT_FALSE(customId.empty());
  ASSERT_EQ(library->postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
                3, pf::String::literal("Salt Marsh"), false, all.get(), true, customId.c_str()),
            0);
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  ASSERT_EQ(groups->GetGroupIdsByName("Salt Marsh", 3, ids.Out()), 0);
  ASSERT_TRUE(ids && ids->size() == 1);
  const std::string id = ids->item(0);
  GroupsTreeNode* custom = nodeLabelled(pane, L"Custom Groups");
  std::optional<OGroupCellData> heading = custom ? pane.cellDataFromTreeNode(custom) : std::nullopt;
  std::int64_t part = 0, subPart = 0;
  ASSERT_TRUE(heading && heading->partCodes_subpart(part, subPart));
  CGroupSetController* set = controller->SetOf(part);
  ASSERT_TRUE(set);
  ASSERT_GE(set->GetSubPartFromID(id), 0);
  ASSERT_TRUE(nodeLabelled(pane, L"Salt Marsh")) << pane.dumpRows();

  // The run's step for a group deleted on the service.
  Ovalith::CBasePtr<Refloom::IDatabaseSync> tracking;
  ASSERT_EQ(GetDatabaseExtension()->GetDatabaseSync(db.get(), tracking.Out()), 0);
  ASSERT_EQ(tracking->SetApplyingServerChanges(true), 0);
  EXPECT_EQ(groups->DeleteGroup(id.c_str()), 0);
  ASSERT_EQ(tracking->SetApplyingServerChanges(false), 0);
  for (int turn = 0; turn < 100 && set->GetSubPartFromID(id) != -2; ++turn)
    runtime.driver().runFor(0.01);

  EXPECT_EQ(set->GetSubPartFromID(id), -2);
  EXPECT_FALSE(nodeLabelled(pane, L"Salt Marsh")) << pane.dumpRows();
  for (long r = 0; r < pane.rowCount(); ++r)
    EXPECT_NE(pane.rowText(r).rfind(L"Salt Marsh", 0), 0u) << pane.dumpRows();
  doc->close();
}

// References sent to the Trash with the list's command leave the groups they were in, and a
// combined group built from such a group is worked out again: it finds them no more.
TEST_F(GroupsWindow, AReferenceSentToTheTrashLeavesTheCombinedGroupsBuiltFromItsGroup) {
  LibraryDocument* library = open();
  ASSERT_TRUE(library && library->groupsViewController() && library->libraryRecordList());
  GroupsPaneController& pane = *library->groupsViewController();
  auto* controller = dynamic_cast<CGroupController*>(library->getGroupController());
  ASSERT_TRUE(controller);
  runtime.driver().runFor(1.0);
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  const auto idOf = [&](const char* name, std::int32_t type) {
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    return groups->GetGroupIdsByName(name, type, ids.Out()) == 0 && ids && ids->size() == 1
               ? std::string(ids->item(0))
               : std::string();
  };
  Ovalith::CBasePtr<HVServices::IRecordList> all = library->GetRecordList(), two;
  ASSERT_EQ(all->CopyRange(0, 2, two.Out()), 0);
  for (const char* name : {"Fieldwork", "Spare"})
    ASSERT_EQ(library->postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
                  3, pf::String::literal(name), false,
                  std::string(name) == "Fieldwork" ? two.get() : nullptr, true, nullptr),
              0);
  const std::string fieldwork = idOf("Fieldwork", 3), spare = idOf("Spare", 3);
  ASSERT_FALSE(fieldwork.empty() || spare.empty());
  // Create from Groups: Fieldwork or Spare.
  Common::CSetSearchQuery query;
  ASSERT_TRUE(query.add_term(0, fieldwork));
  ASSERT_TRUE(query.add_term(Common::CBinaryOperatorTerm::kOr, spare));
  std::string text;
  ASSERT_TRUE(query.get_query(text));
  Common::CStorableSetSearchSpec spec(text);
  const std::wstring name = L"Fieldwork or Spare";
  ASSERT_GE(controller->post_setsearch_group_to_set(nullptr, &name, false, spec, nullptr, true), 0);
  const std::string combined = idOf("Fieldwork or Spare", 8);
  ASSERT_FALSE(combined.empty());
  const auto countOf = [&](const std::string& id) -> std::int64_t {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    return groups->GetGroup(id.c_str(), group.Out()) == 0 && group ? group->GetCount() : -1;
  };
  const auto settle = [&](const std::string& id, std::int64_t wanted) {
    for (int turn = 0; turn < 1000 && countOf(id) != wanted; ++turn) {
      (void)CIdleTaskManager::Instance().DoIdleTasks();
      runtime.driver().runFor(0.005);
    }
    return countOf(id);
  };
  ASSERT_EQ(settle(combined, 2), 2);

  // Fieldwork shown, its first reference chosen and sent to the Trash.
  long row = -1;
  for (long r = 0; r < pane.rowCount() && row < 0; ++r)
    if (pane.rowText(r).rfind(L"Fieldwork (", 0) == 0) row = r;
  ASSERT_GE(row, 0) << pane.dumpRows();
  pane.userSelectsRow(row);
  LibraryRecordList& list = *library->libraryRecordList();
  ASSERT_EQ(list.numberOfRows(), 2);
  list.table()->selectRowIndexes_byExtendingSelection({0}, false);
  list.OnReferencesDeleteReferences(nullptr);

  EXPECT_EQ(settle(fieldwork, 1), 1);
  EXPECT_EQ(settle(combined, 1), 1) << "the combined group still finds the trashed reference";
  doc->close();
}

}  // namespace
