// The sync controller of a library window against the loopback sync service: two real
// libraries, each in a folder of its own with its own window and controllers, sync with
// one account; the service's journal shows which calls each run made.
#include "app/library/tests/SyncControllerTestSupport.h"

namespace {

using namespace libtest;
using namespace synclib;
using HVServices::Fields;
using Sync = Refloom::IDatabaseSync;

TEST_F(SyncControllerTest, TwoLibrariesExchangeReferencesGroupsEditsAndDeletions) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests"), reef = a.Add(L"Reef sounds");
  Ovalith::CBasePtr<HVServices::IGroup> fieldwork;
  ASSERT_EQ(a.Groups()->CreateGroup("Fieldwork", 3, nullptr, fieldwork.Out()), 0);
  ASSERT_EQ(fieldwork->AddRecordKey(kelp.c_str()), 0);
  Ovalith::CBasePtr<HVServices::IString> fieldworkId;
  ASSERT_EQ(fieldwork->GetID(fieldworkId.Out()), 0);
  ASSERT_EQ(a.Groups()->StoreGroup(fieldworkId->c_str()), 0);

  // A's first run: nothing on the server yet, then its group and references go out, and
  // a second run takes the server's state back.
  const Calls first = Run(a);
  const Calls expectedFirst{
      "UserStore.authenticate", "UserStore.getAccountInfo", "ReferenceStore.getSyncState",
      "ReferenceStore.getFilteredSyncChunk", "ReferenceStore.getFilteredSyncChunk",
      "ReferenceStore.getFilteredSyncChunk", "ReferenceStore.createGroup",
      "ReferenceStore.createReference", "ReferenceStore.createReference",
      "UserStore.getAccountInfo", "ReferenceStore.getSyncState",
      "ReferenceStore.getFilteredSyncChunk",
      // the group came back below the update count: one more
      "ReferenceStore.getFilteredSyncChunk", "ReferenceStore.getFilteredSyncChunk",
      "ReferenceStore.getFilteredSyncChunk", "SharedLibrary.listSharedGroups",
      "ActivityFeed.getActivityFeed"};
  EXPECT_EQ(first, expectedFirst);
  // The only question: a backup before the first sync of a library with references.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(L"compressed copy"), std::wstring::npos);
  EXPECT_EQ(a.sync->LastSyncTime() > 0, true);

  // B's first run brings both references and the group with its member.
  (void)Run(b);
  EXPECT_EQ(b.Titles(), (std::vector<std::wstring>{L"Kelp forests", L"Reef sounds"}));
  EXPECT_EQ(b.CustomGroups(),
            (std::map<std::string, std::vector<std::wstring>>{{"Fieldwork", {L"Kelp forests"}}}));

  // Nothing new: only the account, the state and the feed.
  const Calls idle = Run(b);
  EXPECT_EQ(idle, (Calls{"UserStore.getAccountInfo", "ReferenceStore.getSyncState",
                         "SharedLibrary.listSharedGroups", "ActivityFeed.getActivityFeed"}));

  // An edit in B travels to A in an incremental run.
  std::string bKelp;
  {
    ListPtr all;
    ASSERT_EQ(b.db->GetAllRecords(all.Out()), 0);
    for (std::int64_t i = 0; i < all->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      ASSERT_EQ(all->GetRecordKey(i, key.Out()), 0);
      OZRecord r;
      LoadXML(b.db.get(), key->c_str(), r);
      if (r.GetField(Fields::kTitle).text == L"Kelp forests") bKelp = key->c_str();
    }
  }
  ASSERT_FALSE(bKelp.empty());
  b.SetTitle(bKelp, L"Kelp forests of the north");
  const Calls sent = Run(b);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "ReferenceStore.updateReference"), 1);
  const Calls incremental = Run(a);
  EXPECT_EQ(a.Titles(), (std::vector<std::wstring>{L"Kelp forests of the north", L"Reef sounds"}));
  EXPECT_EQ(std::count(incremental.begin(), incremental.end(), "ReferenceStore.updateReference"),
            0);

  // A deletion in A reaches B.
  ListPtr gone;
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(gone.Out()), 0);
  ASSERT_EQ(gone->AddRecordKey(reef.c_str()), 0);
  ASSERT_EQ(::GetDatabaseExtension()->DeleteRecords(a.db.get(), gone.get()), 0);
  const Calls deletion = Run(a);
  EXPECT_EQ(std::count(deletion.begin(), deletion.end(), "ReferenceStore.expungeReferences"), 1);
  (void)Run(b);
  EXPECT_EQ(b.Titles(), (std::vector<std::wstring>{L"Kelp forests of the north"}));

  // Two references edited on both sides: the later sync marks them in conflict and sends
  // nothing of them; each side keeps its own text until the user chooses.
  const std::string marsh = a.Add(L"Salt marsh");
  (void)Run(a);
  (void)Run(b);
  const std::string bMarsh = b.KeyOf(L"Salt marsh");
  ASSERT_FALSE(bMarsh.empty());
  a.SetTitle(kelp, L"Kelp forests, A's reading");
  a.SetTitle(marsh, L"Salt marsh, A's reading");
  (void)Run(a);
  b.SetTitle(bKelp, L"Kelp forests, B's reading");
  b.SetTitle(bMarsh, L"Salt marsh, B's reading");
  const Calls conflicting = Run(b);
  EXPECT_EQ(std::count(conflicting.begin(), conflicting.end(), "ReferenceStore.updateReference"),
            0);
  EXPECT_EQ(b.ConflictCount(), 2u);
  EXPECT_EQ(b.sync->Conflicts().Count(), 2);
  {
    // Counted only for the account's library.
    const std::wstring syncPath =
        static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryPath);
    Common::Preferences::strSyncLibraryPath = L"";
    EXPECT_EQ(b.sync->Conflicts().Count(), 0);
    Common::Preferences::strSyncLibraryPath = syncPath.c_str();
  }
  EXPECT_EQ(b.Titles(),
            (std::vector<std::wstring>{L"Kelp forests, B's reading", L"Salt marsh, B's reading"}));
  EXPECT_EQ(a.Titles(),
            (std::vector<std::wstring>{L"Kelp forests, A's reading", L"Salt marsh, A's reading"}));

  // The user settles them in the conflict dialog: the web version of the kelp reference,
  // the desktop version of the marsh one. The dialog asks for each web version, posts the
  // version kept, and saves a web version it keeps.
  std::map<std::wstring, std::wstring> shown;  // desktop title -> web title
  b.window->runDialog = [&](ParameterVector& p) -> std::int64_t {
    EXPECT_EQ(Controller::Wire::At(p, 0), Controller::DialogId::kResolveSyncConflicts);
    auto* sync = Controller::Wire::Pointer<Controller::CBaseController>(p.at(1));
    auto* list = Controller::Wire::Pointer<HVServices::IRecordList>(p.at(2));
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      EXPECT_EQ(list->GetRecordKey(i, key.Out()), 0);
      std::int64_t recnum = 0;
      EXPECT_EQ(b.db->GetRecordNumber(key->c_str(), &recnum), 0);
      ParameterVector ask{recnum};
      if (sync->Message(Controller::BusMsg::kRequestConflictRecord, &ask, false) == 0) {
        ADD_FAILURE() << "no web version of " << key->c_str();
        continue;
      }
      Ovalith::CBasePtr<Refloom::IParsedRecord> web;
      web.Attach(Controller::Wire::Pointer<Refloom::IParsedRecord>(ask.back()));
      Ovalith::CBasePtr<HVServices::IWideString> webTitle;
      EXPECT_EQ(web->GetFieldText(Fields::kTitle, webTitle.Out()), 0);
      const std::wstring desktopTitle = b.Field(key->c_str(), Fields::kTitle);
      shown[desktopTitle] = webTitle->c_str();
      if (desktopTitle == L"Kelp forests, B's reading") {
        ParameterVector post{recnum, Controller::Wire::Word(web.get())};
        EXPECT_NE(sync->Message(Controller::BusMsg::kPostConflictRecord, &post, false), 0);
        ParameterVector update{Controller::Wire::Word(web.get())};
        EXPECT_NE(sync->Message(Controller::BusMsg::kUpdateConflictRecord, &update, false), 0);
      } else {
        Ovalith::CBasePtr<Refloom::IParsedRecord> desktop;
        EXPECT_EQ(GetRecordParser()->OpenRecord(b.db.get(), key->c_str(), desktop.Out()), 0);
        ParameterVector post{recnum, Controller::Wire::Word(desktop.get())};
        EXPECT_NE(sync->Message(Controller::BusMsg::kPostConflictRecord, &post, false), 0);
      }
    }
    return 1;
  };
  ListPtr inConflict;
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(inConflict.Out()), 0);
  ASSERT_EQ(inConflict->AddRecordKey(bKelp.c_str()), 0);
  ASSERT_EQ(inConflict->AddRecordKey(bMarsh.c_str()), 0);
  service.ClearJournal();
  ParameterVector resolve{Controller::Wire::Word(inConflict.get()), 1};
  EXPECT_EQ(b.groups->Message(Controller::BusMsg::kResolveConflicts, &resolve, false), 1);
  EXPECT_EQ(shown, (std::map<std::wstring, std::wstring>{
                       {L"Kelp forests, B's reading", L"Kelp forests, A's reading"},
                       {L"Salt marsh, B's reading", L"Salt marsh, A's reading"}}));
  EXPECT_EQ(b.ConflictCount(), 0u);
  // The run the dialog queued sends both.
  for (int turn = 0; turn < 100 && b.sync->IsIdle() && !b.sync->PendingTasks().empty(); ++turn)
    (void)CIdleTaskManager::Instance().DoIdleTasks();
  Settle(b);
  const Calls settled = Functions();
  EXPECT_EQ(std::count(settled.begin(), settled.end(), "ReferenceStore.getReferences"), 1);
  // One request with both references.
  EXPECT_EQ(std::count(settled.begin(), settled.end(), "ReferenceStore.updateReference"), 2);
  (void)Run(a);
  const std::vector<std::wstring> agreed{L"Kelp forests, A's reading", L"Salt marsh, B's reading"};
  EXPECT_EQ(b.Titles(), agreed);
  EXPECT_EQ(a.Titles(), agreed);

  // Read status and rating changed on both sides settle without a dialog, the later
  // change winning: A marked the kelp reference read and rated it 4, in a change the
  // service's clock then makes an hour old; B rated it 2 since. B's rating is the newer;
  // A's read status has no local rival.
  const std::size_t dialogsBefore = b.window->dialogs.size();
  a.SetField(kelp, Fields::kRead, L"1");
  a.SetField(kelp, Fields::kRating, L"4");
  (void)Run(a);
  service.WithAccount(
      [](SyncTestService::SyncTestAccount& account) { account.MoveClock(3600 * 1000); });
  b.SetField(bKelp, Fields::kRating, L"2");
  // The local change must be older than the run's start, counted in whole seconds.
  std::this_thread::sleep_until(
      std::chrono::system_clock::time_point(std::chrono::ceil<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch())));
  (void)Run(b);
  (void)Run(a);
  EXPECT_EQ(b.window->dialogs.size(), dialogsBefore);
  EXPECT_EQ(b.ConflictCount(), 0u);
  for (Side* side : {&a, &b}) {
    const std::string key = side == &a ? kelp : bKelp;
    EXPECT_EQ(side->Field(key, Fields::kRead), L"1");
    EXPECT_EQ(side->Field(key, Fields::kRating), L"2");
    EXPECT_EQ(side->Field(key, Fields::kTitle), L"Kelp forests, A's reading");
  }
}

// Smart and combined groups travel with their rules, and groups with their set: a combined
// group names its groups by GUID on the wire and by the receiving library's own ids there.
// A rule changed later travels, and so does a group moved into a set.
TEST_F(SyncControllerTest, GroupRulesAndGroupSetsTravelBetweenLibraries) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  // A saved search, with the markup and ampersand its text carries.
  const std::string tideRule =
      "<StructuredQuery><terms><term order=\"1\"><boolean opID=\"0\"></boolean>"
      "<qualifier qualifierID=\"1\"></qualifier><field HVSfldID=\"4\"></field>"
      "<text>tide &amp; rock pools</text></term></terms></StructuredQuery>";
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  Ovalith::CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(a.Groups()->GetGroup(fieldwork.c_str(), group.Out()), 0);
  ASSERT_EQ(group->AddRecordKey(kelp.c_str()), 0);
  ASSERT_EQ(a.Groups()->StoreGroup(fieldwork.c_str()), 0);
  const std::string tide = a.MakeGroup("Tide pools", 4, "SEARCH", tideRule);
  const auto either = [](const std::string& first, const std::string& second) {
    Common::CSetSearchQuery query;
    EXPECT_TRUE(query.add_term(0, first));
    EXPECT_TRUE(query.add_term(Common::CBinaryOperatorTerm::kOr, second));
    std::string text;
    EXPECT_TRUE(query.get_query(text));
    return text;
  };
  const std::string combined =
      a.MakeGroup("Fieldwork or tide pools", 8, "SET_SEARCH", either(fieldwork, tide));
  const std::string coast = a.WriteSet("", "Coast", {fieldwork, tide});
  ASSERT_FALSE(coast.empty());

  const Calls first = Run(a);
  const auto created = std::find(first.begin(), first.end(), "ReferenceStore.createGroupSet");
  EXPECT_LT(created, std::find(first.begin(), first.end(), "ReferenceStore.createGroup"));
  EXPECT_EQ(std::count(first.begin(), first.end(), "ReferenceStore.createGroup"), 3);
  // On the service: the rules in their specs, the set as the groups' parent.
  std::map<std::string, SyncTestService::SyncTestAccount::Group> sent;
  std::string coastGuid;
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    for (const auto& [guid, g] : account.LibraryOf(libraryId).groups)
      sent[g.name] = g;
    for (const auto& [guid, set] : account.LibraryOf(libraryId).groupSets)
      if (set.name == "Coast") coastGuid = guid;
  });
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_FALSE(coastGuid.empty());
  const auto spec = [](const std::string& rule) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><group version=\"1\"><rules><rule>" +
           pf::xmlEscaped(rule) + "</rule></rules></group>";
  };
  EXPECT_EQ(sent["Fieldwork"].spec, spec(""));
  EXPECT_EQ(sent["Fieldwork"].type, "1");
  EXPECT_EQ(sent["Tide pools"].spec, spec("SEARCH;" + tideRule));
  EXPECT_EQ(sent["Tide pools"].type, "2");
  EXPECT_EQ(sent["Fieldwork or tide pools"].type, "3");
  EXPECT_EQ(sent["Fieldwork or tide pools"].spec,
            spec("SET_SEARCH;" + either(sent["Fieldwork"].guid, sent["Tide pools"].guid)));
  EXPECT_EQ(sent["Fieldwork"].parentGuid, coastGuid);
  EXPECT_EQ(sent["Tide pools"].parentGuid, coastGuid);
  EXPECT_EQ(sent["Fieldwork or tide pools"].parentGuid, "");

  (void)Run(b);
  EXPECT_EQ(b.Rule("Tide pools", "SEARCH"), std::make_pair(4, tideRule));
  const std::string bFieldwork = b.GroupId("Fieldwork"), bTide = b.GroupId("Tide pools");
  ASSERT_FALSE(bFieldwork.empty());
  ASSERT_FALSE(bTide.empty());
  EXPECT_EQ(b.Rule("Fieldwork or tide pools", "SET_SEARCH"),
            std::make_pair(8, either(bFieldwork, bTide)));
  EXPECT_EQ(b.Rule("Fieldwork", "SEARCH"), std::make_pair(3, std::string("(none)")));
  EXPECT_EQ(
      b.SetsByName(),
      (std::map<std::string, std::vector<std::string>>{{"Coast", {"Fieldwork", "Tide pools"}}}));
  EXPECT_EQ(b.CustomGroups()["Fieldwork"], std::vector<std::wstring>{L"Kelp forests"});
  // What B took in is no change of B's.
  EXPECT_EQ(Run(b), (Calls{"UserStore.getAccountInfo", "ReferenceStore.getSyncState",
                           "SharedLibrary.listSharedGroups", "ActivityFeed.getActivityFeed"}));

  // A new rule, and the combined group moved into the set, in A; then B takes both in.
  const std::string newRule = "<StructuredQuery><terms/></StructuredQuery>";
  ASSERT_EQ(a.Groups()->GetGroup(tide.c_str(), group.Out()), 0);
  ASSERT_EQ(group->SetProperty("SEARCH", newRule.c_str()), 0);
  ASSERT_EQ(a.Groups()->StoreGroup(tide.c_str()), 0);
  ASSERT_TRUE(a.MoveIntoSet(coast, combined));
  const Calls changed = Run(a);
  EXPECT_GE(std::count(changed.begin(), changed.end(), "ReferenceStore.updateGroup"), 2);
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    for (const auto& [guid, g] : account.LibraryOf(libraryId).groups)
      sent[g.name] = g;
  });
  EXPECT_EQ(sent["Tide pools"].spec, spec("SEARCH;" + newRule));
  EXPECT_EQ(sent["Fieldwork or tide pools"].parentGuid, coastGuid);
  (void)Run(b);
  EXPECT_EQ(b.Rule("Tide pools", "SEARCH"), std::make_pair(4, newRule));
  EXPECT_EQ(b.SetsByName(),
            (std::map<std::string, std::vector<std::string>>{
                {"Coast", {"Fieldwork", "Tide pools", "Fieldwork or tide pools"}}}));
  EXPECT_EQ(b.GroupId("Tide pools"), bTide);
  // A set renamed in A keeps its id and its groups in B.
  const std::vector<std::string> bSets = b.SetIds();
  ASSERT_FALSE(a.WriteSet(coast, "Shore", {fieldwork, tide, combined}).empty());
  const Calls renamed = Run(a);
  EXPECT_EQ(std::count(renamed.begin(), renamed.end(), "ReferenceStore.updateGroupSet"), 1);
  (void)Run(b);
  EXPECT_EQ(b.SetIds(), bSets);
  EXPECT_EQ(b.SetsByName(),
            (std::map<std::string, std::vector<std::string>>{
                {"Shore", {"Fieldwork", "Tide pools", "Fieldwork or tide pools"}}}));

  // A group taken out of its set in A goes without a parent, and leaves the set in B.
  ASSERT_TRUE(a.TakeOutOfSet(coast, combined));
  const Calls outOfSet = Run(a);
  EXPECT_GE(std::count(outOfSet.begin(), outOfSet.end(), "ReferenceStore.updateGroup"), 1);
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    for (const auto& [guid, g] : account.LibraryOf(libraryId).groups)
      sent[g.name] = g;
  });
  EXPECT_EQ(sent["Fieldwork or tide pools"].parentGuid, "");
  EXPECT_EQ(sent["Fieldwork"].parentGuid, coastGuid);
  (void)Run(b);
  EXPECT_EQ(
      b.SetsByName(),
      (std::map<std::string, std::vector<std::string>>{{"Shore", {"Fieldwork", "Tide pools"}}}));
  EXPECT_FALSE(b.GroupId("Fieldwork or tide pools").empty());
  // Put back into the set in B, it is back in A's set too.
  ASSERT_TRUE(b.MoveIntoSet(bSets.front(), b.GroupId("Fieldwork or tide pools")));
  (void)Run(b);
  (void)Run(a);
  EXPECT_EQ(a.SetsByName(),
            (std::map<std::string, std::vector<std::string>>{
                {"Shore", {"Fieldwork", "Tide pools", "Fieldwork or tide pools"}}}));

  // A combined group built from a whole set names the set by its GUID on the service and
  // by B's own id in B.
  const auto fromSet = [](const std::string& setId) {
    return "<set_search><sets><set id=\"0\"><groupset>" + setId +
           "</groupset></set></sets></set_search>";
  };
  (void)a.MakeGroup("All of the shore", 8, "SET_SEARCH", fromSet(coast));
  (void)Run(a);
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    for (const auto& [guid, g] : account.LibraryOf(libraryId).groups)
      sent[g.name] = g;
  });
  EXPECT_EQ(sent["All of the shore"].spec, spec("SET_SEARCH;" + fromSet(coastGuid)));
  (void)Run(b);
  EXPECT_EQ(b.Rule("All of the shore", "SET_SEARCH"), std::make_pair(8, fromSet(bSets.front())));

  // Rules as the server sends them: only the two rule properties are written, a node
  // without a name is passed over, and only whole group elements are taken for GUIDs.
  const std::string fieldworkGuid = sent["Fieldwork"].guid;
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><group version=\"1\">";
  const struct {
    std::string rules;
    bool set;
    const char* property;
    std::string value;
  } rows[] = {
      {"<rules><rule>SEARCH;a &lt; b &amp; c</rule></rules>", true, "SEARCH", "a < b & c"},
      {"<rules><rule>ICON;1087</rule></rules>", false, "ICON", "(none)"},
      {"<rules><rule>;SEARCH</rule><rule>SEARCH</rule></rules>", false, "SEARCH", "(none)"},
      {"<rules><rule>SET_SEARCH;" +
           pf::xmlEscaped("<set_search><search>" + fieldworkGuid + "x</search><group>" +
                          fieldworkGuid + "</group><group>grp-unknown</group></set_search>") +
           "</rule></rules>",
       true, "SET_SEARCH",
       "<set_search><search>" + fieldworkGuid + "x</search><group>" + fieldwork +
           "</group><group>grp-unknown</group></set_search>"},
  };
  for (const auto& row : rows) {
    const std::string target = a.MakeGroup("Rule target", 4);
    ASSERT_EQ(a.Groups()->GetGroup(target.c_str(), group.Out()), 0);
    CGetRecordData item;
    item.SetSpec(header + row.rules + "</group>");
    EXPECT_EQ(a.sync->GroupRules().SetRules(item, group.get()), row.set) << row.rules;
    EXPECT_EQ(a.Rule("Rule target", row.property).second, row.value) << row.rules;
    ASSERT_EQ(a.Groups()->DeleteGroup(target.c_str()), 0);
  }

  // Sending: a combined group's local ids become GUIDs only inside its group elements; a
  // group the server does not know keeps its id.
  const std::string unknown = a.MakeGroup("Not yet sent", 3);
  const std::string rule = "<set_search><search>" + fieldwork + "1</search><group>" + fieldwork +
                           "</group><group>" + unknown + "</group></set_search>";
  const std::string sending = a.MakeGroup("Sending", 8, "SET_SEARCH", rule);
  std::string built;
  ASSERT_TRUE(a.sync->GroupRules().Spec(sending, built));
  EXPECT_EQ(built, spec("SET_SEARCH;<set_search><search>" + fieldwork + "1</search><group>" +
                        fieldworkGuid + "</group><group>" + unknown + "</group></set_search>"));
  EXPECT_EQ(a.sync->Groups().Kind(sending), 8);
  EXPECT_EQ(a.sync->Groups().Kind("99999"), 1);
  SyncGroups::GroupSetPtr set;
  EXPECT_TRUE(a.sync->Groups().SetFromGuid(coastGuid, set));
  EXPECT_FALSE(a.sync->Groups().SetFromGuid(fieldworkGuid, set));
  EXPECT_EQ(a.sync->Groups().SetCount(), 1);
}

// Read status, rating, trash and group membership changed on both sides: the local value
// stays only when its change is the more recent one; without a local change time, with
// equal ages or without a server change time, the server's value is taken.
TEST(SyncConflictRule, TheMoreRecentChangeWinsAndTiesGoToTheServer) {
  constexpr std::int64_t kSyncStart = 1'800'000'000;              // seconds
  constexpr std::int64_t kServerNow = kSyncStart * 1000 + 2'000;  // milliseconds
  constexpr std::int64_t kMinute = 60'000;
  struct Case {
    const char* name;
    std::int64_t localChanged;   // seconds, 0: no local change time
    std::int64_t serverChanged;  // milliseconds, 0: no server change time
    bool localWins;
  };
  const Case cases[] = {
      {"local 10 min old, server 1 h old", kSyncStart - 600, kServerNow - 60 * kMinute, true},
      {"local 10 min old, server 5 min old", kSyncStart - 600, kServerNow - 5 * kMinute, false},
      {"equal ages", kSyncStart - 600, kServerNow - 10 * kMinute, false},
      {"no local change time", 0, kServerNow - 60 * kMinute, false},
      {"no server change time", kSyncStart - 600, 0, false},
      {"local change at the sync's start", kSyncStart, kServerNow - 60 * kMinute, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t local = SyncConflicts::LocalChangeAge(kSyncStart, c.localChanged);
    const std::int64_t server = SyncConflicts::ServerChangeAge(kServerNow, c.serverChanged);
    EXPECT_EQ(SyncConflicts::LocalChangeWins(local, server), c.localWins);
  }
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A reference's attached PDF and its figure go out with it, arrive in the other library
// with the same bytes, and their deletions travel too. Files that come from the server
// land inside the library's data folder whatever names the server gives them.
TEST_F(SyncControllerTest, FilesAndFiguresTravelWithTheirReferencesAndStayInTheDataFolder) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string pdf =
      "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "tidal-figure-bytes";
  pf::test::TempDir sources{"sync-sources"};
  WriteBytes(sources.path() / "kelp-survey.pdf", pdf);
  WriteBytes(sources.path() / "kelp-map.png", png);
  const std::string kelp = a.Add(L"Kelp forests");
  a.Attach(kelp, sources.path() / "kelp-survey.pdf");
  a.SetFigure(kelp, sources.path() / "kelp-map.png");
  // A file linked where it lies stays on this computer.
  const std::string reef = a.Add(L"Reef sounds");
  a.Attach(reef, sources.path() / "kelp-survey.pdf", false);
  ASSERT_FALSE(HasFatalFailure());

  const auto count = [](const Calls& calls, const char* name) {
    return std::count(calls.begin(), calls.end(), name);
  };
  Calls calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.createFileResource"), 1);
  EXPECT_EQ(count(calls, "ReferenceStore.createFigureResource"), 1);
  std::string kelpGuid;
  service.WithAccount([&, this](SyncTestService::SyncTestAccount& account) {
    std::map<std::string, std::string> stored;
    for (const auto& [guid, r] : account.LibraryOf(libraryId).resources) {
      stored[r.name] = r.data;
      kelpGuid = r.referenceGuid;
    }
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"kelp-survey.pdf", pdf},
                                                          {"kelp-map.png", png}}));
  });
  // Nothing waits to be sent any more, and a second run sends nothing again.
  Ovalith::CBasePtr<Sync::ISyncItemCursor> pending;
  ASSERT_EQ(a.Tracking()->GetResourcePendingItems(Sync::kItemReference, pending.Out()), 0);
  EXPECT_EQ(pending->GetCount(), 0u);
  calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.createFileResource") +
                count(calls, "ReferenceStore.updateFileResource") +
                count(calls, "ReferenceStore.getFileResourceData") +
                count(calls, "ReferenceStore.getFigureResourceData"),
            0);

  // B receives both with the same bytes, inside its own data folder.
  calls = Run(b);
  EXPECT_EQ(count(calls, "ReferenceStore.getFileResourceData"), 1);
  EXPECT_EQ(count(calls, "ReferenceStore.getFigureResourceData"), 1);
  const std::string bKelp = b.KeyOf(L"Kelp forests");
  ASSERT_FALSE(bKelp.empty());
  Side::Files files = b.FilesOf(bKelp);
  ASSERT_EQ(files.links.size(), 1u);
  EXPECT_EQ(files.links[0].filename(), "kelp-survey.pdf");
  EXPECT_EQ(ReadBytes(files.links[0]), pdf);
  EXPECT_EQ(files.figure.filename(), "kelp-map.png");
  EXPECT_EQ(ReadBytes(files.figure), png);
  const std::string bLibrary = std::filesystem::weakly_canonical(b.dir.path()).string();
  EXPECT_EQ(std::filesystem::weakly_canonical(files.links[0]).string().rfind(bLibrary, 0), 0u);
  // Its downloads are not sent back, and a run with nothing new fetches nothing.
  calls = Run(b);
  EXPECT_EQ(count(calls, "ReferenceStore.createFileResource") +
                count(calls, "ReferenceStore.getFileResourceData") +
                count(calls, "ReferenceStore.getFigureResourceData"),
            0);
  EXPECT_TRUE(std::filesystem::is_empty(downloads.path()));

  // A new figure in A replaces B's.
  const std::string png2 = png + "-redrawn";
  WriteBytes(sources.path() / "kelp-map.png", png2);
  a.SetFigure(kelp, sources.path() / "kelp-map.png");
  calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.updateFigureResource"), 1);
  (void)Run(b);
  files = b.FilesOf(bKelp);
  EXPECT_EQ(ReadBytes(files.figure), png2);
  EXPECT_EQ(b.FilesOf(bKelp).links.size(), 1u);

  // Deleting the file and the figure in A deletes them on the server and then in B.
  a.ClearFiles(kelp);
  calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.expungeResource"), 2);
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    EXPECT_TRUE(account.LibraryOf(libraryId).resources.empty());
  });
  (void)Run(b);
  const Side::Files gone = b.FilesOf(bKelp);
  EXPECT_TRUE(gone.links.empty());
  EXPECT_TRUE(gone.figure.empty());
  EXPECT_FALSE(std::filesystem::exists(files.links[0]));
  EXPECT_FALSE(std::filesystem::exists(files.figure));

  // Names from the server that would leave the data folder: the files still land inside
  // it, under their last part, and nothing is written next to the library.
  service.WithAccount([&, this](SyncTestService::SyncTestAccount& account) {
    auto& library = account.LibraryOf(libraryId);
    const std::string referenceGuid = kelpGuid;
    const std::int64_t now = account.Now();
    auto add = [&](const std::string& guid, bool figure, const std::string& name) {
      SyncTestService::SyncTestAccount::Resource r;
      r.guid = guid;
      r.figure = figure;
      r.referenceGuid = referenceGuid;
      r.name = name;
      r.data = figure ? png : pdf;
      r.updated = now;
      r.usn = ++library.usn;
      library.resources[guid] = r;
    };
    add("file-escape", false, "../../escape.pdf");
    add("file-absolute", false, (b.dir.path() / "absolute.pdf").string());
    add("fig-escape", true, "../../../escape.png");
    library.references.at(referenceGuid).usn = ++library.usn;
  });
  (void)Run(b);
  files = b.FilesOf(bKelp);
  ASSERT_EQ(files.links.size(), 2u);
  for (const auto& link : files.links) {
    EXPECT_EQ(std::filesystem::weakly_canonical(link).string().rfind(bLibrary, 0), 0u) << link;
    EXPECT_EQ(ReadBytes(link), pdf);
  }
  EXPECT_EQ(files.figure.filename(), "escape.png");
  EXPECT_EQ(ReadBytes(files.figure), png);
  ASSERT_FALSE(b.KeyOf(L"Reef sounds").empty());
  EXPECT_TRUE(b.FilesOf(b.KeyOf(L"Reef sounds")).links.empty());
  for (const char* name : {"escape.pdf", "absolute.pdf", "escape.png"}) {
    EXPECT_FALSE(std::filesystem::exists(b.dir.path() / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(b.dir.path().parent_path() / name)) << name;
  }
}

// A comment made on a reference in one library arrives in the other with its styles, an
// edit and a deletion follow it, and a run with nothing new fetches and sends nothing.
TEST_F(SyncControllerTest, CommentsTravelWithTheirReferences) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const auto count = [](const Calls& calls, const char* name) {
    return std::count(calls.begin(), calls.end(), name);
  };
  const auto commentCalls = [&](const Calls& calls) {
    return count(calls, "ReferenceStore.getComments") +
           count(calls, "ReferenceStore.createComments") +
           count(calls, "ReferenceStore.updateComments") +
           count(calls, "ReferenceStore.expungeComments");
  };
  // The comments of a reference (the library numbers them from 1), with their styles.
  const auto comments = [](Side& side, const std::string& key) {
    std::vector<OZRecordComment> out;
    OZRecordCommentsHelper helper(side.db.get(), key.c_str());
    for (std::uint64_t id = 1; id <= 20; ++id) {
      OZRecordComment c;
      if (helper.GetComment(id, c) == 0) out.push_back(c);
    }
    return out;
  };
  const std::string kelp = a.Add(L"Kelp forests");
  CStyledString note;
  CStyleRunElement plain, bold;
  plain.length = 6;
  bold.length = 8;
  bold.face = kStyleBold;
  note.AddStyledText(L"Check ", 6, plain);
  note.AddStyledText(L"transect", 8, bold);
  OZRecordComment made;
  made.Set(0, 1700000000, 1700000000, nullptr, nullptr, note);
  std::uint64_t number = 0;
  ASSERT_EQ(OZRecordCommentsHelper(a.db.get(), kelp.c_str()).AddComment(made, number), 0);

  Calls calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.createComments"), 1);
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    const auto& stored = account.LibraryOf(libraryId).comments;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->second.text, "Check transect");
    EXPECT_EQ(stored.begin()->second.created, 1700000000000);
  });
  EXPECT_EQ(commentCalls(Run(a)), 0);

  calls = Run(b);
  EXPECT_EQ(count(calls, "ReferenceStore.getComments"), 1);
  const std::string bKelp = b.KeyOf(L"Kelp forests");
  ASSERT_FALSE(bKelp.empty());
  std::vector<OZRecordComment> got = comments(b, bKelp);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text.text, L"Check transect");
  ASSERT_EQ(got[0].text.runs.GetSize(), 2);
  EXPECT_EQ(got[0].text.runs[1].face, kStyleBold);
  EXPECT_EQ(got[0].text.runs[1].length, 8);
  // The library's times are seconds, the server's milliseconds.
  EXPECT_EQ(got[0].created, 1700000000u);
  // Neither side sends it back or fetches it again.
  EXPECT_EQ(commentCalls(Run(b)), 0);
  EXPECT_EQ(commentCalls(Run(a)), 0);
  EXPECT_EQ(comments(b, bKelp).size(), 1u);
  EXPECT_EQ(comments(a, kelp).size(), 1u);

  // An edit in A replaces B's text; still one comment on each side.
  const CStyledString edited(L"Transect redone at low tide");
  ASSERT_EQ(OZRecordCommentsHelper(a.db.get(), kelp.c_str())
                .UpdateComment(number, nullptr, nullptr, nullptr, nullptr, &edited),
            0);
  calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.updateComments"), 1);
  EXPECT_EQ(count(calls, "ReferenceStore.createComments"), 0);
  calls = Run(b);
  EXPECT_EQ(count(calls, "ReferenceStore.getComments"), 1);
  got = comments(b, bKelp);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text.text, L"Transect redone at low tide");
  EXPECT_EQ(commentCalls(Run(b)), 0);
  EXPECT_EQ(comments(a, kelp).size(), 1u);

  // A deletion in A deletes it on the server and then in B.
  ASSERT_EQ(OZRecordCommentsHelper(a.db.get(), kelp.c_str()).DeleteComment(number), 0);
  calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.expungeComments"), 1);
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    EXPECT_TRUE(account.LibraryOf(libraryId).comments.empty());
  });
  (void)Run(b);
  EXPECT_TRUE(comments(b, bKelp).empty());
  EXPECT_EQ(commentCalls(Run(b)) + commentCalls(Run(a)), 0);
}

// References go out in batches of at most 100 per call, deletions of at most 1000.
TEST_F(SyncControllerTest, NewReferencesAndDeletionsTravelInBatches) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 250; ++i)
    (void)a.Add(L"Tide table " + std::to_wstring(i));
  (void)Run(a);
  EXPECT_EQ(FunctionCounts("ReferenceStore.createReference"),
            (std::vector<std::size_t>{100, 100, 50}));

  // 2500 references the server knows, as after an earlier sync, deleted here.
  constexpr int kKnown = 2500;
  std::vector<std::string> keys;
  for (int i = 0; i < kKnown; ++i)
    keys.push_back(a.Add(L"Survey " + std::to_wstring(i)));
  auto tracking = a.Tracking();
  std::int64_t serverUsn = 0;
  service.WithAccount([&, this](SyncTestService::SyncTestAccount& account) {
    auto& library = account.LibraryOf(libraryId);
    for (int i = 0; i < kKnown; ++i) {
      SyncTestService::SyncTestAccount::Reference r;
      r.guid = "SURVEY-" + std::to_string(i);
      r.usn = ++library.usn;
      library.references[r.guid] = r;
    }
    serverUsn = library.usn;
  });
  std::map<std::int64_t, int> indexOf;
  for (int i = 0; i < kKnown; ++i) {
    std::int64_t recnum = 0;
    ASSERT_EQ(a.db->GetRecordNumber(keys[static_cast<std::size_t>(i)].c_str(), &recnum), 0);
    indexOf[recnum] = i;
  }
  Ovalith::CBasePtr<Sync::ISyncItemCursor> items;
  ASSERT_EQ(tracking->GetNewItems(Sync::kItemReference, items.Out()), 0);
  ASSERT_EQ(items->GetCount(), static_cast<std::uint32_t>(kKnown));
  for (std::uint32_t at = 0; at < items->GetCount(); ++at) {
    Ovalith::CBasePtr<Sync::ISyncItem> item;
    Ovalith::CBasePtr<Sync::ISyncItemID> id;
    ASSERT_EQ(items->MoveTo(at), 0);
    ASSERT_EQ(items->GetItem(item.Out()), 0);
    ASSERT_EQ(
        item->Get(id.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
    const int i = indexOf.at(static_cast<std::int64_t>(id->GetID()));
    const std::uint64_t usn = static_cast<std::uint64_t>(serverUsn - kKnown + i + 1);
    ASSERT_EQ(item->Set(("SURVEY-" + std::to_string(i)).c_str(), &usn, nullptr), 0);
  }
  ASSERT_TRUE(a.sync->Usns().Update(serverUsn));
  ListPtr gone;
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(gone.Out()), 0);
  for (const std::string& key : keys)
    ASSERT_EQ(gone->AddRecordKey(key.c_str()), 0);
  ASSERT_EQ(::GetDatabaseExtension()->DeleteRecords(a.db.get(), gone.get()), 0);
  (void)Run(a);
  std::vector<std::size_t> guids;
  for (const auto& entry : service.Journal())
    if (!entry.functions.empty() && entry.functions.front() == "ReferenceStore.expungeReferences") {
      std::size_t count = 0;
      for (std::size_t at = entry.document.find("SURVEY-"); at != std::string::npos;
           at = entry.document.find("SURVEY-", at + 1))
        ++count;
      guids.push_back(count);
    }
  EXPECT_EQ(guids, (std::vector<std::size_t>{1000, 1000, 500}));
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    EXPECT_EQ(account.LibraryOf(libraryId).references.size(), 250u);
  });
}

// A run killed after the service deleted what it sent, before it heard the answer: the
// next run finds the deletion among the server's changes and drops what it still tracks,
// instead of sending the deletion of a GUID the service no longer knows for ever.
TEST_F(SyncControllerTest, ADeletionTheServiceMadeBeforeTheRunEndedIsNotSentAgain) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kept = a.Add(L"Dune grasses"), gone = a.Add(L"Salt marsh");
  (void)Run(a);
  alerts.clear();
  ListPtr list;
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(list.Out()), 0);
  ASSERT_EQ(list->AddRecordKey(gone.c_str()), 0);
  ASSERT_EQ(::GetDatabaseExtension()->DeleteRecords(a.db.get(), list.get()), 0);
  // The service took the deletion; the run that sent it never stored the answer.
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    auto& library = account.LibraryOf(libraryId);
    for (auto it = library.references.begin(); it != library.references.end(); ++it) {
      if (it->second.biblio.children.empty()) continue;
      bool salt = false;
      for (const auto& value : it->second.biblio.children)
        salt = salt || (value.name == "title" && value.text == "Salt marsh");
      if (!salt) continue;
      library.expunged.push_back(
          {SyncTestService::SyncTestAccount::Expunged::Kind::reference, it->first, ++library.usn});
      library.references.erase(it);
      break;
    }
    ASSERT_EQ(library.references.size(), 1u);
  });
  const Calls calls = Run(a);
  EXPECT_TRUE(alerts.empty()) << pf::wideToUtf8Replacing(alerts.front());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.expungeReferences"), 0);
  Ovalith::CBasePtr<Sync::ISyncItemCursor> left;
  ASSERT_EQ(a.Tracking()->GetExpungedItems(Sync::kItemReference, left.Out()), 0);
  EXPECT_EQ(left->GetCount(), 0u);
  EXPECT_EQ(a.Titles(), (std::vector<std::wstring>{L"Dune grasses"}));
  (void)kept;
}

// A server reference this library could not save (another program held the library) is
// fetched again by the next run: the stored count stays below it.
TEST_F(SyncControllerTest, AReferenceThatCouldNotBeSavedIsFetchedAgainByTheNextRun) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)a.Add(L"Kelp forests");
  (void)Run(a);
  (void)Run(b);
  ASSERT_EQ(b.Titles(), (std::vector<std::wstring>{L"Kelp forests"}));
  (void)a.Add(L"Reef sounds");
  (void)Run(a);

  // A second process holds the write lock on B's library for B's whole run.
  const std::filesystem::path said = b.dir.path() / "locked.txt";
  const std::string command =
      "sqlite3 '" + (b.dir.path() / "Library.ozk").string() + "' > '" + said.string() + "' 2>&1";
  FILE* holder = ::popen(command.c_str(), "w");
  ASSERT_NE(holder, nullptr);
  std::fputs("BEGIN IMMEDIATE;\n.print locked\n", holder);
  std::fflush(holder);
  std::string text;
  for (int i = 0; i < 500 && text.find("locked") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(said);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_NE(text.find("locked"), std::string::npos) << text;
  (void)Run(b);
  std::fputs("ROLLBACK;\n.quit\n", holder);
  (void)::pclose(holder);
  EXPECT_EQ(b.Titles(), (std::vector<std::wstring>{L"Kelp forests"}));

  alerts.clear();
  const Calls calls = Run(b);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.getFilteredSyncChunk"), 3);
  EXPECT_EQ(b.Titles(), (std::vector<std::wstring>{L"Kelp forests", L"Reef sounds"}));
}

// The service keeps a create whose answer is lost on the way; the next run takes the
// service's copy for the local item instead of fetching it and sending the item again, and
// what became of the item meanwhile still goes out.
TEST_F(SyncControllerTest, CreatesWhoseAnswersWereLostAreTakenBackNotCopied) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  const std::string kelp = a.Add(L"Kelp forests"), reef = a.Add(L"Reef sounds"),
                    dune = a.Add(L"Dune grasses");
  Ovalith::CBasePtr<HVServices::IGroup> fieldwork;
  ASSERT_EQ(a.Groups()->CreateGroup("Fieldwork", 3, nullptr, fieldwork.Out()), 0);
  ASSERT_EQ(fieldwork->AddRecordKey(kelp.c_str()), 0);
  Ovalith::CBasePtr<HVServices::IString> fieldworkId;
  ASSERT_EQ(fieldwork->GetID(fieldworkId.Out()), 0);
  ASSERT_EQ(a.Groups()->StoreGroup(fieldworkId->c_str()), 0);

  using Kind = SyncTestService::ScriptedFault::Kind;
  service.Script({Kind::lostAnswer, "ReferenceStore.createGroup"});
  (void)Run(a);
  service.Script({Kind::lostAnswer, "ReferenceStore.createReference"});
  Calls calls = Run(a);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.createGroup"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.createReference"), 3);
  // Meanwhile: one edited, one in the trash.
  a.SetField(reef, Fields::kNotes, L"Heard at dawn");
  ListPtr trashed;
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(trashed.Out()), 0);
  ASSERT_EQ(trashed->AddRecordKey(dune.c_str()), 0);
  ParameterVector toTrash = Controller::AddToTrashMsg{trashed.get(), false}.Pack();
  (void)a.controller->Message(Controller::AddToTrashMsg::kCode, &toTrash, false);
  alerts.clear();
  calls = Run(a);
  EXPECT_TRUE(alerts.empty()) << pf::wideToUtf8Replacing(alerts.front());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.createReference"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.updateReference"), 2);
  EXPECT_EQ(a.Titles(), (std::vector<std::wstring>{L"Kelp forests", L"Reef sounds"}));
  EXPECT_EQ(a.CustomGroups().size(), 1u);

  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    const auto& library = account.LibraryOf(libraryId);
    EXPECT_EQ(library.groups.size(), 1u);
    ASSERT_EQ(library.references.size(), 3u);
    std::map<std::string, std::pair<std::string, std::string>> seen;  // title: notes, deleted
    for (const auto& [guid, ref] : library.references) {
      std::string title, notes;
      for (const auto& value : ref.biblio.children) {
        if (value.name == "title") title = value.text;
        if (value.name == "notes") notes = value.text;
      }
      seen[title] = {notes, ref.deleted};
    }
    EXPECT_EQ(seen["Reef sounds"].first, "Heard at dawn");
    EXPECT_EQ(seen["Dune grasses"].second, "1");
    EXPECT_EQ(seen["Kelp forests"].second, "0");
  });
  (void)Run(b);
  EXPECT_EQ(b.Titles(), (std::vector<std::wstring>{L"Kelp forests", L"Reef sounds"}));
  EXPECT_EQ(b.Field(b.KeyOf(L"Reef sounds"), Fields::kNotes), L"Heard at dawn");
  EXPECT_EQ(b.CustomGroups(),
            (std::map<std::string, std::vector<std::wstring>>{{"Fieldwork", {L"Kelp forests"}}}));

  // A reference the service knows goes into the trash: it is sent as deleted.
  ListPtr more;
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(more.Out()), 0);
  ASSERT_EQ(more->AddRecordKey(kelp.c_str()), 0);
  toTrash = Controller::AddToTrashMsg{more.get(), false}.Pack();
  (void)a.controller->Message(Controller::AddToTrashMsg::kCode, &toTrash, false);
  calls = Run(a);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.updateReference"), 1);
  (void)Run(b);
  EXPECT_EQ(b.Titles(), (std::vector<std::wstring>{L"Reef sounds"}));
}

// A create whose answer was lost, and whose copy another library edits on the service before
// this one runs again: the copy no longer looks like what was sent, yet it is taken for the
// local reference by the origin it names. One reference on both sides, the other library's
// edit kept; when this library edited the reference too, the two wait for the user.
TEST_F(SyncControllerTest, ALostCreateEditedElsewhereFirstIsTakenBackByItsOrigin) {
  struct Case {
    const char* name;
    const wchar_t* localNotes;  // this library's own edit meanwhile, or none
    std::uint32_t conflicts;
  };
  const Case cases[] = {
      {"edited elsewhere only", nullptr, 0},
      {"edited on both sides", L"Heard at dawn", 1},
  };
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  (void)Run(b);
  using Kind = SyncTestService::ScriptedFault::Kind;
  std::size_t references = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring title = std::wstring(L"Kelp forests ") + (references ? L"II" : L"I");
    const std::wstring edited = title + L" of the north";
    const std::string kelp = a.Add(title);
    service.Script({Kind::lostAnswer, "ReferenceStore.createReference"});
    (void)Run(a);
    ++references;
    // The other library takes the service's copy, edits and sends it first.
    (void)Run(b);
    const std::string there = b.KeyOf(title);
    ASSERT_FALSE(there.empty());
    b.SetTitle(there, edited);
    (void)Run(b);
    if (c.localNotes) a.SetField(kelp, Fields::kNotes, c.localNotes);

    alerts.clear();
    const Calls calls = Run(a);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.createReference"), 0);
    EXPECT_EQ(a.Titles().size(), references);
    EXPECT_EQ(a.ConflictCount(), c.conflicts);
    const std::wstring expected = c.localNotes ? title : edited;
    EXPECT_EQ(a.Field(kelp, Fields::kTitle), expected);
    if (c.localNotes) {
      EXPECT_EQ(a.Field(kelp, Fields::kNotes), c.localNotes);
    }
    service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
      EXPECT_EQ(account.LibraryOf(libraryId).references.size(), references);
    });
    (void)Run(b);
    EXPECT_EQ(b.Titles().size(), references);
    EXPECT_EQ(b.Field(b.KeyOf(edited), Fields::kTitle), edited);
  }
}

// A create whose answer was lost, and whose reference or group is then deleted for good
// before the next run: the service's copy is expunged there, not brought back.
TEST_F(SyncControllerTest, ALostCreateWhoseItemWasThenDeletedForGoodIsExpungedOnTheService) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  (void)a.Add(L"Kelp forests");
  const std::string group = a.MakeGroup("Saltmarsh", 3);
  using Kind = SyncTestService::ScriptedFault::Kind;
  service.Script({Kind::lostAnswer, "ReferenceStore.createGroup"});
  (void)Run(a);
  ASSERT_EQ(a.Groups()->DeleteGroup(group.c_str()), 0);
  Calls calls = Run(a);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.expungeGroup"), 1);
  EXPECT_TRUE(a.GroupId("Saltmarsh").empty());

  const std::string dropped = a.Add(L"Salt marsh notes");
  service.Script({Kind::lostAnswer, "ReferenceStore.createReference"});
  (void)Run(a);
  ListPtr gone;  // deleted for good, past the trash
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(gone.Out()), 0);
  ASSERT_EQ(gone->AddRecordKey(dropped.c_str()), 0);
  ASSERT_EQ(::GetDatabaseExtension()->DeleteRecords(a.db.get(), gone.get()), 0);
  calls = Run(a);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.expungeReferences"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReferenceStore.createReference"), 0);
  EXPECT_EQ(a.Titles(), std::vector<std::wstring>{L"Kelp forests"});
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    EXPECT_EQ(account.LibraryOf(libraryId).references.size(), 1u);
    EXPECT_TRUE(account.LibraryOf(libraryId).groups.empty());
  });
  // Nothing is left to send, and B sees only what A kept.
  calls = Run(a);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& f) { return f.find("expunge") != f.npos; }),
            0);
  (void)Run(b);
  EXPECT_EQ(b.Titles(), std::vector<std::wstring>{L"Kelp forests"});
  EXPECT_TRUE(b.GroupId("Saltmarsh").empty());
}

// The status report of the sync library: what is known without asking the server, then
// the account's figures fetched for a refresh; sizes as the view shows them.
TEST_F(SyncControllerTest, TheStatusReportShowsTheLibraryTheAccountAndTheLastSync) {
  using namespace Controller;
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const auto report = [this](std::int64_t kind) {
    Ovalith::CBasePtr<ISettings> settings;
    EXPECT_TRUE(a.sync->GetSettings(PrivateToControllerImplementations::ISyncSettingsImp::kPart,
                                    kind, settings.Out()));
    std::map<std::int64_t, std::wstring> lines;
    for (std::int64_t item = 0; settings && item <= 20; ++item) {
      std::wstring text;
      if (settings->GetDisplayString(item, text)) lines[item] = text;
    }
    std::int64_t part = 0, status = 0;
    if (settings) {
      EXPECT_TRUE(settings->GetPartCodes(part, status));
    }
    lines[100] = std::to_wstring(status);
    return lines;
  };
  auto lines = report(5);
  EXPECT_EQ(lines[kSyncInfoLastSync], L"Never");
  EXPECT_EQ(lines[100], L"1");
  (void)a.Add(L"Lagoon silt");
  (void)Run(a);
  lines = report(5);
  EXPECT_NE(lines[kSyncInfoLastSync], L"Never");
  EXPECT_EQ(lines[kSyncInfoStatus], L"In sync");
  EXPECT_EQ(lines[kSyncInfoLocalReferences], L"1");
  EXPECT_EQ(lines[kSyncInfoLocalAttachments], L"0");
  EXPECT_EQ(lines[kSyncInfoAccount], pf::utf8ToWideReplacing(kUser));
  EXPECT_EQ(lines[kSyncInfoPermission], L"");
  (void)a.Add(L"Lagoon sand");
  EXPECT_EQ(report(5)[kSyncInfoStatus], L"Changes here are waiting to be synced");

  // A refresh asks the service for the account's figures.
  service.ClearJournal();
  lines = report(1);
  const Calls calls = Functions();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ReferenceStore.getCurrentUsage"), calls.end());
  EXPECT_EQ(lines[kSyncInfoOnlineReferences], L"1");
  EXPECT_FALSE(lines[kSyncInfoReferenceLimit].empty());

  // Sizes: bytes, then KB up to 1,048,575, MB below 2^30, GB above.
  const struct {
    const char* bytes;
    const wchar_t* shown;
  } sizes[] = {{"", L"Unknown"},
               {"0", L"0"},
               {"1048575", L"1024 KB"},
               {"1048576", L"1.00 MB"},
               {"1073741824", L"1.00 GB"}};
  for (const auto& row : sizes) {
    ASSERT_EQ(a.sync->Details()->SetInfo(Transfer::akResourceByteCount, row.bytes), 0);
    ASSERT_EQ(a.sync->Details()->SetInfo(Transfer::kResourceCount, L"3"), 0);
    EXPECT_EQ(report(5)[kSyncInfoOnlineAttachments], std::wstring(L"3 (") + row.shown + L")")
        << row.bytes;
  }

  // The first text of a line stays; an account limit outranks a failed sync.
  using PrivateToControllerImplementations::ISyncSettingsImp;
  Ovalith::CBasePtr<ISyncSettingsImp> own(
      ISyncSettingsImp::CreateInstance(ISyncSettingsImp::kPart));
  EXPECT_TRUE(own->SetDisplayString(kSyncInfoLimitError, L"full"));
  EXPECT_TRUE(own->SetDisplayString(kSyncInfoErrorCode, L"12"));
  EXPECT_FALSE(own->SetDisplayString(kSyncInfoErrorCode, L"13"));
  std::int64_t part = 0, status = 0;
  std::wstring text;
  EXPECT_TRUE(own->GetPartCodes(part, status));
  EXPECT_EQ(status, 3);
  EXPECT_EQ(own->GetResourceID(1, 0), 1119);
  EXPECT_TRUE(own->GetDisplayString(kSyncInfoErrorCode, text));
  EXPECT_EQ(text, L"12");
  Ovalith::CBasePtr<ISyncSettingsImp> other(ISyncSettingsImp::CreateInstance(9));
  EXPECT_TRUE(other->SetDisplayString(kSyncInfoLastSync, L"now"));
  EXPECT_FALSE(other->GetDisplayString(kSyncInfoLastSync, text));
  EXPECT_FALSE(other->GetLabel(text));
}

// The sign-up dialog of the account, as the window side would show it: it registers the
// user, whose account id the details then hold.
struct SignUpDialogs : SyncAccountState::Dialogs {
  int signUps = 0;
  std::string uid;
  bool do_activation_signup(bool, Transfer::ITransferDetails* details) override {
    ++signUps;
    return details->SetInfo(Transfer::akUID, uid.c_str()) == Transfer::errNone;
  }
};

// How a run ends on each kind of failure, closing the window during a run, and the
// automatic run every 900 seconds.
TEST_F(SyncControllerTest, FailuresSignUpRecoverRevertOrCancelAndTheTimerStartsRuns) {
  using SyncTestService::ScriptedFault;
  SignUpDialogs dialogs;
  dialogs.uid = libraryId;
  SyncAccountState::Dialogs::Install(&dialogs);
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string key = a.Add(L"Estuary salinity");
  const auto count = [](const Calls& calls, const char* name) {
    return std::count(calls.begin(), calls.end(), name);
  };

  // An account that must register first: the sign-up, then the run goes on.
  service.Script(ScriptedFault(ScriptedFault::Kind::errorInFunction, "UserStore.getAccountInfo",
                               "Register first.", SyncTestService::kRegistrationError));
  Calls calls = Run(a);
  EXPECT_EQ(dialogs.signUps, 1);
  EXPECT_EQ(count(calls, "ReferenceStore.createReference"), 1);
  alerts.clear();

  // The server does not know a GUID: the run starts again as a recovery sync, once; the
  // same failure during the recovery is shown and ends the run.
  a.SetTitle(key, L"Estuary salinity, revised");
  for (int i = 0; i < 2; ++i)
    service.Script(ScriptedFault(ScriptedFault::Kind::errorInFunction,
                                 "ReferenceStore.updateReference", "No such reference.",
                                 "Server.invalidReferenceGuid"));
  calls = Run(a);
  EXPECT_EQ(count(calls, "ReferenceStore.updateReference"), 2);
  EXPECT_EQ(count(calls, "ReferenceStore.getSyncState"), 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(L"No such reference."), std::wstring::npos);
  EXPECT_EQ(a.sync->CurrentSyncType(), SyncSession::kSyncTypeRecovery);
  alerts.clear();

  // Access denied: the question whether to drop the local changes; No keeps them and ends
  // the run without another message.
  service.Script(ScriptedFault(ScriptedFault::Kind::errorInFunction,
                               "ReferenceStore.updateReference", "Read only.",
                               SyncTestService::kAccessDenied));
  answers = {7};
  calls = Run(a);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(L"Undo the changes"), std::wstring::npos)
      << pf::wideToUtf8Replacing(alerts[0]);
  EXPECT_EQ(a.Titles(), (std::vector<std::wstring>{L"Estuary salinity, revised"}));
  alerts.clear();

  // Closing the window during a run: Finish Sync keeps it open; Close Now cancels the call
  // in flight, ends the run without a message and lets the window close.
  service.Script(ScriptedFault(ScriptedFault::Kind::hold, "ReferenceStore.getSyncState"));
  ParameterVector menu = Controller::DoMenuItemMsg{Controller::MenuId::kSync}.Pack();
  (void)a.groups->Message(Controller::DoMenuItemMsg::kCode, &menu, false);
  for (int i = 0; i < 20000 && service.Held() == 0; ++i) {
    (void)CIdleTaskManager::Instance().DoIdleTasks();
    (void)runtime.driver().runDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(service.Held(), 1u);
  answers = {1000};
  EXPECT_EQ(a.groups->Message(Controller::BusMsg::kShouldCloseLibrary, nullptr, false), 1);
  EXPECT_FALSE(a.sync->IsIdle());
  answers = {1001};
  EXPECT_EQ(a.groups->Message(Controller::BusMsg::kShouldCloseLibrary, nullptr, false), 0);
  EXPECT_TRUE(a.sync->IsIdle());
  EXPECT_EQ(alerts.size(), 2u);  // the two questions, no error
  service.Release();
  alerts.clear();

  // Automatic sync (another window: this one is closing): a run when the library opens,
  // then one every 900 seconds.
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(b);
  Common::Preferences::bSyncAutomatically = true;
  service.ClearJournal();
  (void)b.groups->Message(Controller::BusMsg::kLibraryOpened, nullptr, false);
  Settle(b);
  EXPECT_EQ(count(Functions(), "ReferenceStore.getSyncState"), 1);
  service.ClearJournal();
  for (int i = 0; i < 899; ++i) {
    runtime.driver().runFor(1);
    (void)CIdleTaskManager::Instance().DoIdleTasks();
  }
  EXPECT_TRUE(Functions().empty());
  runtime.driver().runFor(2);
  (void)CIdleTaskManager::Instance().DoIdleTasks();
  Settle(b);
  EXPECT_EQ(count(Functions(), "ReferenceStore.getSyncState"), 1);
  Common::Preferences::bSyncAutomatically = false;
  SyncAccountState::Dialogs::Install(nullptr);
}

TEST_F(SyncControllerTest, TheGroupsOthersShareArePostedToTheGroupsPaneAfterARun) {
  service.WithAccount([](SyncTestService::SyncTestAccount& account) {
    account.AddUser("ode@example.net", "estuary-7", "uid-ode", "Ode Brandvik");
    auto& library = account.LibraryOf("uid-ode");
    library.ownerUid = "uid-ode";
    auto& tide = library.groups["g-tide"];
    tide.guid = "g-tide";
    tide.name = "Tide Pools";
    tide.sharedWith[kUser] = true;
    auto& kept = library.groups["g-kept"];
    kept.guid = "g-kept";
    kept.name = "Kept Back";
  });
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::map<std::wstring, SharedItem>> posted;
  ASSERT_TRUE(a.groups->Listen(Controller::BusMsg::kPostToAutoGroups));
  auto answer = a.groups->onMessage;
  a.groups->onMessage = [&](std::int64_t code, ParameterVector* p) -> std::int64_t {
    if (code == Controller::BusMsg::kPostToAutoGroups && p && p->size() >= 2 && (*p)[0] == 9)
      posted.push_back(
          *Controller::Wire::Pointer<const std::map<std::wstring, SharedItem>>((*p)[1]));
    return answer(code, p);
  };
  const Calls calls = Run(a);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SharedLibrary.listSharedGroups"), calls.end());
  ASSERT_FALSE(posted.empty());
  ASSERT_EQ(posted.back().size(), 1u);
  const SharedItem& item = posted.back().begin()->second;
  EXPECT_EQ(item.owner, L"ode@example.net");
  EXPECT_EQ(item.id, L"g-tide");
  EXPECT_EQ(item.name, L"Tide Pools");
  EXPECT_TRUE(item.readOnly);
}

// The activity feed, as the activity popover reads it through the library controller.
struct FeedLine {
  std::wstring text;
  std::vector<std::string> guids;
  std::int64_t type = 0, action = 0;
  bool canShow = false;
};

std::vector<FeedLine> Feed(Side& side) {
  ParameterVector found;
  if (side.controller->AcceptMessage(Controller::BusMsg::kSearchActivity, &found) == 0) return {};
  auto list = Controller::SearchActivityMsg::TakeDirect(found);
  std::vector<FeedLine> out;
  for (std::int64_t i = 0; list && i < list->Count(); ++i) {
    Ovalith::CBasePtr<HVServices::IStringList> guids, names;
    Ovalith::CBasePtr<HVServices::IString> user;
    Refloom::IDbSyncActivity::ActivityItemType type{};
    Refloom::IDbSyncActivity::ActivityItemAction action{};
    std::uint64_t date = 0, count = 0;
    EXPECT_EQ(list->GetItem(i, guids.Out(), &type, &action, &date, user.Out(), &count, names.Out(),
                            nullptr),
              0);
    FeedLine line;
    line.type = type;
    line.action = action;
    std::vector<std::string> nameTexts;
    for (std::uint32_t k = 0; k < guids->size(); ++k)
      line.guids.emplace_back(guids->item(static_cast<std::int32_t>(k)));
    for (std::uint32_t k = 0; k < names->size(); ++k)
      nameTexts.emplace_back(names->item(static_cast<std::int32_t>(k)));
    const std::string userName = user->c_str();
    ParameterVector format =
        Controller::FormatActivityMsg{
            type, action, &userName, static_cast<std::int64_t>(count), &nameTexts, &line.text}
            .Pack();
    EXPECT_NE(side.controller->AcceptMessage(Controller::BusMsg::kFormatActivity, &format), 0);
    ParameterVector test =
        Controller::DisplayActivityMsg{type, action, &line.guids, &nameTexts, true}.Pack();
    line.canShow = side.controller->AcceptMessage(Controller::BusMsg::kDisplayActivity, &test) != 0;
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::wstring> FeedTexts(const std::vector<FeedLine>& feed) {
  std::vector<std::wstring> out;
  for (const FeedLine& line : feed)
    out.push_back(line.text);
  return out;
}

TEST_F(SyncControllerTest, TheActivityFeedListsWhatAnotherLibraryDidAndStaysAfterReopening) {
  a.Open(service.Url());
  b.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  // Nothing synced, nothing to show: the Activity Feed command stays disabled.
  ParameterVector enabled = Controller::IsMenuEnabledMsg{Controller::MenuId::kActivityFeed}.Pack();
  EXPECT_EQ(b.groups->Message(Controller::IsMenuEnabledMsg::kCode, &enabled, false), 0);

  const std::string kelp = a.Add(L"Kelp forests"), reef = a.Add(L"Reef sounds");
  Ovalith::CBasePtr<HVServices::IGroup> fieldwork;
  ASSERT_EQ(a.Groups()->CreateGroup("Fieldwork", 3, nullptr, fieldwork.Out()), 0);
  Ovalith::CBasePtr<HVServices::IString> fieldworkId;
  ASSERT_EQ(fieldwork->GetID(fieldworkId.Out()), 0);
  ASSERT_EQ(a.Groups()->StoreGroup(fieldworkId->c_str()), 0);
  (void)Run(a);
  (void)Run(b);
  a.SetTitle(kelp, L"Kelp forests of the north");
  (void)Run(a);
  ListPtr gone;
  ASSERT_EQ(Common::GetDatabaseService()->CreateRecordList(gone.Out()), 0);
  ASSERT_EQ(gone->AddRecordKey(reef.c_str()), 0);
  ASSERT_EQ(::GetDatabaseExtension()->DeleteRecords(a.db.get(), gone.get()), 0);
  (void)Run(a);
  const Calls incremental = Run(b);
  // The feed's page begins above what B keeps already.
  const auto feedCalls = FunctionCounts("ActivityFeed.getActivityFeed");
  EXPECT_EQ(std::count(incremental.begin(), incremental.end(), "ActivityFeed.getActivityFeed"), 1);
  EXPECT_EQ(feedCalls.size(), 1u);

  // Newest sync first: the deletion, the edit, then A's first sync, one line per kind.
  std::vector<FeedLine> feed = Feed(b);
  EXPECT_EQ(FeedTexts(feed), (std::vector<std::wstring>{
                                 L"Quill Marrow deleted 1 reference",
                                 L"Quill Marrow modified 1 reference",
                                 L"Quill Marrow created a new Group \"Fieldwork\"",
                                 L"Quill Marrow added 2 new references",
                             }));
  ASSERT_EQ(feed.size(), 4u);
  // What still exists can be shown; the deleted reference cannot.
  EXPECT_FALSE(feed[0].canShow);
  EXPECT_TRUE(feed[1].canShow);
  EXPECT_TRUE(feed[2].canShow);
  EXPECT_TRUE(feed[3].canShow);
  EXPECT_EQ(feed[3].guids.size(), 2u);
  EXPECT_EQ(b.groups->Message(Controller::IsMenuEnabledMsg::kCode, &enabled, false), 1);

  // Showing the edited reference lists it as an automatic group of the window.
  b.groups->autoGroups.clear();
  ParameterVector show =
      Controller::DisplayActivityMsg{feed[1].type, feed[1].action, &feed[1].guids, nullptr, false}
          .Pack();
  EXPECT_EQ(b.controller->AcceptMessage(Controller::BusMsg::kDisplayActivity, &show), 1);
  ASSERT_EQ(b.groups->autoGroups.size(), 1u);
  EXPECT_EQ(b.groups->autoGroups[0].second, 1);

  // A run with nothing new adds nothing; the entries stay with the library.
  (void)Run(b);
  EXPECT_EQ(Feed(b).size(), 4u);
  b.Close();
  b.Open(service.Url(), true);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(FeedTexts(Feed(b)), FeedTexts(feed));
}

// A full run weighs the library against everything the server has of a kind. A chunk that
// holds nothing of that kind but is not the last must not count as the server's whole list,
// or the library's items of that kind would be dropped here and fetched anew.
TEST_F(SyncControllerTest, AnEmptyChunkBeforeTheLastDropsNothingInAFullRun) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)a.Add(L"Kelp forests");
  (void)a.Add(L"Reef sounds");
  (void)Run(a);
  const std::string coast = a.WriteSet("", "Coast", {a.MakeGroup("Fieldwork", 3)});
  (void)Run(a);
  std::int64_t firstSetUsn = 0;
  service.WithAccount([&, this](SyncTestService::SyncTestAccount& account) {
    const auto& library = account.LibraryOf(libraryId);
    ASSERT_EQ(library.groupSets.size(), 1u);
    firstSetUsn = library.groupSets.begin()->second.usn;
    account.fullSyncBefore = std::to_string(account.Now() + 60'000);
  });
  ASSERT_GT(firstSetUsn, 1);
  // The first page of sets covers the references' USNs and so holds no set.
  service.Script({SyncTestService::ScriptedFault::Kind::rawReply,
                  "ReferenceStore.getFilteredSyncChunk",
                  "<response><fn name=\"ReferenceStore.getFilteredSyncChunk\" rc=\"OK\"><map>"
                  "<val name=\"chunkHighUSN\">" +
                      std::to_string(firstSetUsn - 1) + "</val></map></fn></response>"});
  alerts.clear();
  const Calls calls = Run(a);
  EXPECT_EQ(a.sync->CurrentSyncType(), SyncSession::kSyncTypeFull);
  EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : pf::wideToUtf8Replacing(alerts[0]));
  EXPECT_EQ(a.SetIds(), (std::vector<std::string>{coast}));
  EXPECT_EQ(a.SetsByName(),
            (std::map<std::string, std::vector<std::string>>{{"Coast", {"Fieldwork"}}}));
  EXPECT_EQ(a.Titles(), (std::vector<std::wstring>{L"Kelp forests", L"Reef sounds"}));
  for (const char* sent : {"ReferenceStore.createGroupSet", "ReferenceStore.createGroup",
                           "ReferenceStore.createReference"})
    EXPECT_EQ(std::count(calls.begin(), calls.end(), sent), 0) << sent;
}

// Local edits to a reference whose server copy comes back with a lower USN than the one this
// library holds (a server restored from an older state) are weighed as a conflict, never
// overwritten by the server's copy.
TEST_F(SyncControllerTest, ALowerServerUsnDoesNotOverwriteLocalEdits) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string kelp = a.Add(L"Kelp forests");
  const std::string reef = a.Add(L"Reef sounds");
  (void)Run(a);
  service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
    auto& refs = account.LibraryOf(libraryId).references;
    ASSERT_EQ(refs.size(), 2u);
    auto low = refs.begin(), high = std::next(refs.begin());
    if (low->second.usn > high->second.usn) std::swap(low, high);
    ASSERT_LT(low->second.usn, high->second.usn);
    high->second.usn = low->second.usn;
    account.fullSyncBefore = std::to_string(account.Now() + 60'000);
  });
  // Both are edited here: the one whose server USN went down is the newer, the other keeps
  // its USN, and neither edit may give way to the server's unchanged copy.
  a.SetTitle(kelp, L"Kelp forests, edited here");
  a.SetTitle(reef, L"Reef sounds, edited here");
  (void)Run(a);
  EXPECT_EQ(a.sync->CurrentSyncType(), SyncSession::kSyncTypeFull);
  EXPECT_EQ(a.Titles(),
            (std::vector<std::wstring>{L"Kelp forests, edited here", L"Reef sounds, edited here"}));
  EXPECT_EQ(a.ConflictCount(), 1u);
}

// The account's library is the one file the preferences name: a copy elsewhere under the
// same file name, with the same library id, is not it.
TEST_F(SyncControllerTest, OnlyTheLibraryFileThePreferencesNameIsTheSyncLibrary) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);
  const std::filesystem::path own = a.dir.path() / "Library.ozk";
  const std::filesystem::path linked = b.dir.path() / "link";
  std::filesystem::create_directory_symlink(a.dir.path(), linked);
  struct Case {
    const char* name;
    std::filesystem::path named;
    std::int64_t answer;
  };
  const Case cases[] = {
      {"this library", own, 1},
      {"this library through a linked folder", linked / "Library.ozk", 1},
      {"a file of the same name elsewhere", b.dir.path() / "Library.ozk", 0},
      {"another name in the same folder", a.dir.path() / "Other.ozk", 0},
      {"nothing", std::filesystem::path(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Common::Preferences::strSyncLibraryPath = c.named.wstring().c_str();
    EXPECT_EQ(a.sync->AcceptMessage(Controller::BusMsg::kIsSyncLibrary, nullptr), c.answer);
  }
}

}  // namespace
