// The group controller over a real library: the automatic set with its rule groups, the
// root set, the row settings, the display path, drops on the Trash, the id requests and
// the group-set requests of scripting and sync. The library controller and the window are
// a small stand-in that answers what they answer in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/IGroupSettings.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CAutoGroupSet.h"
#include "app/groups/CGroupAgent.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupDependencyManager.h"
#include "app/groups/CGroupRuleTask.h"
#include "app/groups/CRootGroupSet.h"
#include "app/groups/GroupRules.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/IdleTasks.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "pf/test/TempDir.h"

namespace {

using Controller::ParameterVector;
using Ovalith::CBasePtr;
using RowProperty = Controller::GroupRowProperty;

// A row property's kind as the pane's request carries it.
constexpr std::int64_t RowKind(RowProperty kind) {
  return static_cast<std::int64_t>(kind);
}
// No kind has this number.
constexpr std::int64_t kUnusedKind = 12;
namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;
namespace Wire = Controller::Wire;

// The group controller with the window and the library controller answering as they do in
// the program: the tab's shown group, the pane's selection, the trash, library properties.
class WindowedController : public apptest::QuietWindowSide<CGroupController> {
 public:
  explicit WindowedController(HVServices::IDatabase* library) : db(library) {}

  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    sent.emplace_back(code, params ? *params : ParameterVector{});
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    switch (code) {
      case WindowMsg::kGetDisplayedGroup:
        if (shownId.empty()) return 0;
        *Wire::Pointer<std::string>(v[0]) = shownId;
        return 1;
      case WindowMsg::kSelectedGroupRow:
        return selectedRow;
      case WindowMsg::kReorientSelectedRow:
        selectedRow = v[0];
        return 0;
      case WindowMsg::kChangeActiveGroup:
        selectedRow = PartCodesToRow(v[0], v[1]);
        return 0;
      case WindowMsg::kDisplayGroup: {
        const auto* shown = Wire::Pointer<const DisplayGroupParams>(v[0]);
        shownId = shown->groupID;
        shownTitle = shown->title;
        shownMode = shown->displayMode;
        shownCount = shown->records ? shown->records->GetCount() : -1;
        return 0;
      }
      case WindowMsg::kLibraryReferenceCount:
        return db->GetRecordCount();
      case WindowMsg::kShownReferenceCount:
        return shownCount;
      default:
        break;
    }
    if (code < Controller::kFirstBroadcastCode) return 0;
    // A broadcast: the library controller's answers, and this controller's own.
    v.push_back(0);  // the sender
    switch (code) {
      case BusMsg::kGetUserDatabase:
        Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
        return 1;
      case BusMsg::kReturnTrash: {
        CBasePtr<HVServices::IDatabase> trash;
        CBasePtr<HVServices::IRecordList> all;
        if (db->GetTrashDatabase(GetDatabaseService(), trash.Out()) != 0 || !trash ||
            trash->GetAllRecords(all.Out()) != 0)
          return 0;
        Controller::ReturnTrashMsg::Answer(v, all);
        return 1;
      }
      case BusMsg::kAddToTrash: {
        auto request = Controller::AddToTrashMsg::Unpack(&v);
        CBasePtr<HVServices::IRecordList> moved;
        if (!request || db->MoveToTrash(request->list, moved.Out(), false) != 0) return 0;
        ++trashed;
        return 1;
      }
      case BusMsg::kGetDatabaseProperty: {
        auto request = Controller::GetDatabasePropertyMsg::Unpack(&v);
        CBasePtr<HVServices::IString> text;
        if (!request ||
            GetDatabaseExtension()->GetDatabaseProperty(db.get(), request->property, text.Out()) !=
                0 ||
            !text)
          return 0;
        *request->value = text->c_str();
        return 1;
      }
      case BusMsg::kSetDatabaseProperty: {
        auto request = Controller::SetDatabasePropertyMsg::Unpack(&v);
        return request && GetDatabaseExtension()->SetDatabaseProperty(db.get(), request->property,
                                                                      request->value->c_str()) == 0
                   ? 1
                   : 0;
      }
      default:
        return AcceptMessage(code, &v) != 0 ? 1 : 0;
    }
  }
  bool LoadString(std::int64_t id, std::wstring& text) override {
    static const std::map<std::int64_t, std::wstring> strings{
        {37, L"My Groups"},      {40, L"All References"},
        {42, L"Trash"},          {46, L"Unfiled"},
        {60, L"Recently Added"}, {31, L"Custom Groups"},
        {32, L"Smart Groups"},   {65, L"Showing %1 of %2 references."},
        {48, L"Sync Conflicts"}};
    auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }

  int sentCount(std::int64_t code) const {
    int n = 0;
    for (const auto& [c, v] : sent)
      n += c == code ? 1 : 0;
    return n;
  }

  CBasePtr<HVServices::IDatabase> db;
  std::vector<std::pair<std::int64_t, ParameterVector>> sent;
  std::string shownId;
  std::wstring shownTitle;
  std::int32_t shownMode = -1;
  std::int64_t shownCount = -1;
  std::int64_t selectedRow = -1;
  int trashed = 0;
};

class AutomaticGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    path = dir.path() / "Auto.ozk";
    ASSERT_TRUE(apptest::CreateLibrary(path, db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    apptest::RemoveAllIdleTasks();
    // A minute ahead of the records' own clock: all of them are recent.
    const auto now = static_cast<std::int64_t>(std::time(nullptr)) + 60;
    IRecentlyAddedGroup::Clock() = [now] { return now; };
  }
  void TearDown() override {
    IRecentlyAddedGroup::Clock() = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    groups = nullptr;
    apptest::RemoveAllIdleTasks();
    if (db) (void)db->Close();
  }
  static void idle() {
    for (int pass = 0; pass < 3; ++pass) {
      gIdleTasks.ResetIdleTasks();
      for (int turn = 0; turn < 200 && !gIdleTasks.ActiveTasks().empty(); ++turn)
        gIdleTasks.DoIdleTasks();
    }
  }
  void addRecords(int n) {
    std::string ris;
    for (int i = 0; i < n; ++i)
      ris += "TY  - JOUR\nTI  - Shoal " + std::to_string(i) +
             "\nAU  - Ferreira, Odile\nPY  - 2019\nER  - \n\n";
    const auto file = dir.path() / ("records-" + std::to_string(++imports) + ".ris");
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(ris.c_str(), f);
    std::fclose(f);
    auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
        GetRequest()->GetService(HVServices::ServiceID::kImportTranslation));
    auto* importer = dynamic_cast<Refloom::IImporter*>(
        GetRequest()->GetExtension(HVServices::ExtensionID::kImporter));
    ASSERT_TRUE(translation && importer);
    CBasePtr<HVServices::IString> result;
    ASSERT_EQ(
        importer->ImportFile(translation, Refloom::ImportType::kRIS, file.wstring().c_str(), L"",
                             L"No Translation", nullptr, db.get(), nullptr, result.Out()),
        0);
    ASSERT_EQ(
        importer->ImportRead(translation, db.get(), 0, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
  }
  CBasePtr<HVServices::IRecordList> firstRecords(std::int64_t n) {
    CBasePtr<HVServices::IRecordList> all, part;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    EXPECT_EQ(all->CopyRange(0, n, part.Out()), 0);
    return part;
  }
  std::vector<std::wstring> autoLabels(CGroupController& c) {
    std::vector<std::wstring> labels;
    CGroupSetController* set = c.SetOf(CGroupController::kAutoSet);
    for (std::int64_t i = 0; set && i + 1 < set->GetCount(); ++i) {
      std::wstring label;
      EXPECT_TRUE(set->GetLabel(i, label));
      labels.push_back(label);
    }
    return labels;
  }
  std::int64_t rowCount(CGroupController& c, std::int64_t part, std::int64_t subPart) {
    ParameterVector v{part, subPart, RowKind(RowProperty::kReferenceCount)};
    return c.AcceptMessage(WindowMsg::kGroupRowProperty, &v);
  }

  pf::test::TempDir dir{"auto-groups"};
  std::filesystem::path path;
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  int imports = 0;
};

TEST_F(AutomaticGroupsTest, ALibraryShowsItsAutomaticGroupsAndTheRuleGroupsFollowIt) {
  addRecords(5);
  CBasePtr<HVServices::IGroup> field;
  ASSERT_EQ(groups->CreateGroup("Field notes", 3, firstRecords(2).get(), field.Out()), 0);
  {
    WindowedController c(db.get());
    c.Initialize(db.get(), 1);
    ASSERT_TRUE(c.IsInitialized());
    // The account set, the automatic set and the root set come first.
    ASSERT_GE(c.SetList().size(), 3u);
    EXPECT_EQ(c.SetList()[0], CGroupController::kProfileSet);
    EXPECT_EQ(c.SetList()[1], CGroupController::kAutoSet);
    EXPECT_EQ(c.SetList()[2], CGroupController::kRootSet);
    EXPECT_EQ(autoLabels(c), (std::vector<std::wstring>{L"All References", L"Recently Added",
                                                        L"Unfiled", L"Trash"}));
    CAutoGroupSet* automatic = c.AutoSet();
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->GetSubPartFromID("1"), CGroupSetController::kLastGroup);
    EXPECT_TRUE(c.is_trash(5, 3));
    EXPECT_TRUE(c.is_trash(5, -4));
    EXPECT_FALSE(c.is_trash(5, 0));
    EXPECT_EQ(rowCount(c, 5, 0), 5);
    // The rules run at idle: Unfiled holds what no custom group holds; all five records
    // were added "recently" by a clock a little ahead.
    idle();
    EXPECT_EQ(rowCount(c, 5, 2), 3);
    EXPECT_EQ(rowCount(c, 5, 1), 5);
    // A record put into a custom group leaves Unfiled after the next recomputation.
    ASSERT_EQ(field->Union(firstRecords(3).get()), 0);
    automatic->trigger_rules(CGroupSetController::kNotInSet);
    idle();
    EXPECT_EQ(rowCount(c, 5, 2), 2);
    // The root set shows the custom group (no stored set holds it in a new library... the
    // default set does) and its heading counts the filed references.
    CGroupSetController* root = c.SetOf(CGroupController::kRootSet);
    ASSERT_TRUE(root);
    // The default set holds every custom group, so the root set (groups of no set) has none,
    // though that set is not stored before the first flush.
    EXPECT_EQ(root->GetCount(), 1);
    ParameterVector heading{CGroupController::kRootSet, -1, RowKind(RowProperty::kReferenceCount)};
    c.Wrangler()._get_set(CGroupController::kRootSet)->collapsed = true;
    EXPECT_EQ(c.AcceptMessage(WindowMsg::kGroupRowProperty, &heading), 3);
    c.Wrangler()._get_set(CGroupController::kRootSet)->collapsed = false;
  }
  // Reopened: one Recently Added and one Unfiled still, never a second of each.
  WindowedController again(db.get());
  again.Initialize(db.get(), 1);
  EXPECT_EQ(autoLabels(again), (std::vector<std::wstring>{L"All References", L"Recently Added",
                                                          L"Unfiled", L"Trash"}));
  std::int64_t rules = 0;
  ASSERT_EQ(groups->GetGroupCount(2, &rules), 0);
  EXPECT_EQ(rules, 2);
}

TEST_F(AutomaticGroupsTest, TheRecentlyAddedRangeAndTheUnfiledInclusionFollowTheirSettings) {
  addRecords(3);
  CBasePtr<HVServices::IGroup> smart;
  ASSERT_EQ(groups->CreateGroup("Shoals", 4, firstRecords(1).get(), smart.Out()), 0);
  WindowedController c(db.get());
  c.Initialize(db.get(), 1);
  CAutoGroupSet* automatic = c.AutoSet();
  ASSERT_TRUE(automatic);
  // Nothing set anywhere: one day, and smart groups do not file; the group learns it.
  EXPECT_EQ(automatic->get_recently_added_range(), 582);
  EXPECT_FALSE(automatic->_get_unfiled_state());
  idle();
  EXPECT_EQ(rowCount(c, 5, 2), 3);
  automatic->toggle_unfiled_group();
  EXPECT_TRUE(automatic->_get_unfiled_state());
  idle();
  EXPECT_EQ(rowCount(c, 5, 2), 2);  // the smart group's record counts as filed now
  CBasePtr<HVServices::IString> stored;
  ASSERT_EQ(GetDatabaseExtension()->GetDatabaseProperty(db.get(), 19, stored.Out()), 0);
  EXPECT_STREQ(stored->c_str(), "1");
  automatic->set_recently_added_range(584);
  EXPECT_EQ(automatic->get_recently_added_range(), 584);
  ASSERT_EQ(GetDatabaseExtension()->GetDatabaseProperty(db.get(), 52, stored.Out()), 0);
  EXPECT_STREQ(stored->c_str(), "2");
  // Fourteen days back from a clock far ahead finds nothing.
  IRecentlyAddedGroup::Clock() = [] { return std::int64_t{4102444800} + 86400 * 30; };
  automatic->set_recently_added_range(584);
  idle();
  EXPECT_EQ(rowCount(c, 5, 1), 0);
  EXPECT_EQ(IRecentlyAddedGroup::SpanOf(0), 86400);
  EXPECT_EQ(IRecentlyAddedGroup::SpanOf(7), 86400);
  EXPECT_EQ(IRecentlyAddedGroup::SpanOf(3), 2592000);
}

TEST_F(AutomaticGroupsTest, AClickShowsAGroupAndTheTrashTakesDroppedReferences) {
  addRecords(4);
  WindowedController c(db.get());
  c.Initialize(db.get(), 1);
  // All References: no list of its own, the whole library.
  ASSERT_TRUE(c.Click(5, 0, false));
  EXPECT_EQ(c.shownId, "0");
  EXPECT_EQ(c.shownTitle, L"All References");
  EXPECT_EQ(c.shownMode, 0);
  EXPECT_EQ(c.selectedRow, c.PartCodesToRow(5, 0));
  // References dropped on the Trash go there; dropping on Unfiled is refused.
  CAutoGroupSet* automatic = c.AutoSet();
  EXPECT_FALSE(automatic->AcceptRecords(2, firstRecords(1).get(), true));
  EXPECT_TRUE(automatic->AcceptRecords(-4, firstRecords(2).get(), true));
  EXPECT_EQ(c.trashed, 1);
  EXPECT_EQ(db->GetRecordCount(), 2);
  ASSERT_TRUE(c.Click(5, 3, false));
  EXPECT_EQ(c.shownId, "1");
  EXPECT_EQ(c.shownTitle, L"Trash");
  EXPECT_EQ(c.shownMode, 1);
  EXPECT_EQ(c.shownCount, 2);
  // The displayed group is the Trash, reported as -4.
  ParameterVector asked;
  EXPECT_EQ(c.AcceptMessage(BusMsg::kDisplayedGroup, &asked), 1);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], 5);
  EXPECT_EQ(asked[1], -4);
  // Status of All References: "%1" and "%2" put in at once.
  std::wstring status;
  c.shownCount = 1;
  EXPECT_TRUE(automatic->GetStatusMessage(0, status));
  EXPECT_EQ(status, L"Showing 1 of 2 references.");
  // The Trash's context menu holds Empty Trash only; an ordinary row only Delete Group.
  std::vector<Controller::dynamic_menu_item> items;
  ASSERT_TRUE(automatic->GetDynamicMenu(3, items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, 43);
}

TEST_F(AutomaticGroupsTest, RequestsAnswerByTheirTable) {
  addRecords(2);
  WindowedController c(db.get());
  c.Initialize(db.get(), 1);
  struct Case {
    const char* what;
    std::int64_t code;
    ParameterVector params;
    bool withVector;
    std::int64_t answer;
  };
  const std::int64_t trashRow = c.PartCodesToRow(5, 3);
  const Case cases[] = {
      {"property without a vector", WindowMsg::kGroupRowProperty, {}, false, -3},
      {"property with two values", WindowMsg::kGroupRowProperty, {5, 0}, true, 0},
      {"width of any row",
       WindowMsg::kGroupRowProperty,
       {5, 0, RowKind(RowProperty::kWidth)},
       true,
       -8},
      {"expanded heading shows no count",
       WindowMsg::kGroupRowProperty,
       {6, -1, RowKind(RowProperty::kReferenceCount)},
       true,
       -1},
      {"bold heading of a fixed set",
       WindowMsg::kGroupRowProperty,
       {5, -1, RowKind(RowProperty::kBold)},
       true,
       1},
      {"unknown kind", WindowMsg::kGroupRowProperty, {5, 0, kUnusedKind}, true, -2},
      {"root set state, expanded", WindowMsg::kRootSetState, {}, false, 2},
      {"conversion with too little", WindowMsg::kPartConversion, {0, 5}, true, -1},
      {"codes to row", WindowMsg::kPartConversion, {0, 5, 3}, true, trashRow},
      {"find by name needs exactly two", WindowMsg::kFindRowByName, {5, 0, 0}, true, 0},
      {"a relayed pane code", WindowMsg::kRelay, {0, WindowMsg::kGroupDeleted}, true, 0},
      {"a relayed code of nobody", WindowMsg::kRelay, {0, 1700}, true, 0},
      {"hide with three values", WindowMsg::kHideGroupSet, {6, 1, 0}, true, 0},
      {"a code not in the table", 1431, {}, true, 0},
      {"name order", WindowMsg::kGroupNameOrder, {}, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ParameterVector v = k.params;
    EXPECT_EQ(c.AcceptMessage(k.code, k.withVector ? &v : nullptr), k.answer);
  }
  // A text property comes as one counted string object.
  ParameterVector id{5, 3, RowKind(RowProperty::kIdText)};
  ASSERT_EQ(c.AcceptMessage(WindowMsg::kGroupRowProperty, &id), -100);
  ASSERT_EQ(id.size(), 4u);
  CBasePtr<HVServices::IWideString> text;
  text.Attach(Wire::Pointer<HVServices::IWideString>(id[3]));
  EXPECT_EQ(std::wstring(text->c_str()), L"1");
  // The row settings ask the same way.
  Controller::ISettings* settings = nullptr;
  ASSERT_TRUE(c.GetSettings(5, 0, &settings));
  auto* row = dynamic_cast<Controller::IGroupSettings*>(settings);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->GetCount(), 2);
  std::string rowId;
  EXPECT_TRUE(row->GetID(rowId));
  EXPECT_EQ(rowId, "0");
  EXPECT_EQ(row->GetResourceID(0, 1), 1058);
  settings->Release();
  // Rows hidden for a relay: 1528 of a collapsed set is turned into its heading.
  c.Wrangler()._get_set(6)->collapsed = true;
  ParameterVector redraw{6, 0, 2, 0, 1};
  std::int64_t result = 0;
  (void)c.MessageFilter(WindowMsg::kRedrawPart, &redraw, false, result);
  EXPECT_EQ(redraw[2], 1);
  EXPECT_EQ(redraw[3], -1);
}

TEST_F(AutomaticGroupsTest, GroupIdsAndGroupSetRequests) {
  addRecords(2);
  CBasePtr<HVServices::IGroup> reef;
  ASSERT_EQ(groups->CreateGroup("Reef", 3, firstRecords(1).get(), reef.Out()), 0);
  CBasePtr<HVServices::IString> reefId;
  ASSERT_EQ(reef->GetID(reefId.Out()), 0);
  WindowedController c(db.get());
  c.Initialize(db.get(), 1);
  CAutoGroupSet* automatic = c.AutoSet();
  // Global ids of the rule groups, and back.
  std::string global, local;
  EXPECT_EQ(c._handle_get_global_id(automatic->UnfiledId().c_str(), &global), 1);
  EXPECT_EQ(global, "2");
  EXPECT_EQ(c._handle_get_global_id(automatic->RecentlyAddedId().c_str(), &global), 1);
  EXPECT_EQ(global, "4");
  EXPECT_EQ(c._handle_get_global_id("1", &global), 0);  // the Trash has none
  EXPECT_EQ(c._handle_get_local_id("2", &local), -100);
  EXPECT_EQ(local, automatic->UnfiledId());
  EXPECT_EQ(c._handle_get_local_id("3", &local), 0);  // no Sync Conflicts group
  // A new stored set, listed after the root set; adding a member moves it there; removing
  // it gives it back to the root set without deleting it.
  std::wstring name = L"Coasts";
  std::string setId;
  ParameterVector create{Wire::Word(&name), -1, Wire::Word(&setId)};
  ASSERT_EQ(c.AcceptMessage(BusMsg::kCreateGroupSet, &create), 0);
  EXPECT_EQ(setId.size(), 36u);
  std::vector<std::string> ids;
  ParameterVector quick{Wire::Word(&ids)};
  ASSERT_EQ(c.AcceptMessage(BusMsg::kGroupSetQuickList, &quick), 0);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids.front(), CRootGroupSet::kSetId);
  EXPECT_EQ(ids.back(), setId);
  ParameterVector add{Wire::Word(&setId), Wire::Word(reefId->c_str())};
  ASSERT_EQ(c.AcceptMessage(BusMsg::kAddGroupSetMember, &add), 0);
  std::vector<std::string> members;
  ParameterVector list{Wire::Word(&setId), Wire::Word(&members)};
  ASSERT_EQ(c.AcceptMessage(BusMsg::kGroupSetMembers, &list), 0);
  EXPECT_EQ(members, std::vector<std::string>{reefId->c_str()});
  ParameterVector listAgain{Wire::Word(&setId), Wire::Word(&members)};
  EXPECT_EQ(c.AcceptMessage(BusMsg::kGroupSetMembers, &listAgain), 23005);  // held texts
  ParameterVector remove{Wire::Word(&setId), Wire::Word(reefId->c_str())};
  ASSERT_EQ(c.AcceptMessage(BusMsg::kRemoveGroupSetMember, &remove), 0);
  CBasePtr<HVServices::IGroup> still;
  EXPECT_EQ(groups->GetGroup(reefId->c_str(), still.Out()), 0);
  std::string autoId = CAutoGroupSet::kSetId;
  ParameterVector removeAuto{Wire::Word(autoId.c_str())};
  EXPECT_EQ(c.AcceptMessage(BusMsg::kRemoveGroupSet, &removeAuto), 23008);
  ParameterVector removeNone{Wire::Word("no such set")};
  EXPECT_EQ(c.AcceptMessage(BusMsg::kRemoveGroupSet, &removeNone), 0);
  ParameterVector removeNew{Wire::Word(setId.c_str())};
  EXPECT_EQ(c.AcceptMessage(BusMsg::kRemoveGroupSet, &removeNew), 0);
  ParameterVector exists{Wire::Word(setId.c_str())};
  EXPECT_EQ(c.AcceptMessage(BusMsg::kGroupSetIdExists, &exists), 0);
}

TEST_F(AutomaticGroupsTest, HiddenAndPostedAutomaticGroupsAreNotMultiplied) {
  addRecords(2);
  // An emptied group that hides itself is deleted once the list is built, and is not shown;
  // one that still holds a record stays.
  CBasePtr<HVServices::IGroup> empty, full;
  ASSERT_EQ(groups->CreateGroup("Scan results", 2, nullptr, empty.Out()), 0);
  ASSERT_EQ(empty->SetProperty("AutoHide", "1"), 0);
  ASSERT_EQ(groups->CreateGroup("Duplicates", 2, firstRecords(1).get(), full.Out()), 0);
  ASSERT_EQ(full->SetProperty("AutoHide", "1"), 0);
  CBasePtr<HVServices::IString> emptyId;
  ASSERT_EQ(empty->GetID(emptyId.Out()), 0);
  const std::string hiddenId = emptyId->c_str();
  empty = nullptr;
  {
    WindowedController c(db.get());
    c.Initialize(db.get(), 1);
    const std::vector<std::wstring> labels = autoLabels(c);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), L"Scan results"), 0);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), L"Duplicates"), 1);
    CBasePtr<HVServices::IGroup> gone;
    EXPECT_NE(groups->GetGroup(hiddenId.c_str(), gone.Out()), 0);
    // Sync conflicts posted: one group, shown while it holds records.
    CBasePtr<HVServices::IRecordList> one = firstRecords(1);
    ParameterVector post{2, 48, Wire::Word(one.get()), 1};
    c.AcceptMessage(BusMsg::kPostToAutoGroups, &post);
    c.AutoSet()->RefreshSet();
    EXPECT_TRUE(c.AutoSet()->has_conflicts());
  }
  // Posted again in a later session: the same group is filled again, no second one made.
  WindowedController again(db.get());
  again.Initialize(db.get(), 1);
  CBasePtr<HVServices::IRecordList> two = firstRecords(2);
  ParameterVector post{2, 48, Wire::Word(two.get()), 0};
  again.AcceptMessage(BusMsg::kPostToAutoGroups, &post);
  CBasePtr<HVServices::IStringList> named;
  ASSERT_EQ(groups->GetGroupIdsByName("Sync Conflicts", 2, named.Out()), 0);
  EXPECT_EQ(named->size(), 1u);
  CBasePtr<HVServices::IGroup> conflicts;
  ASSERT_EQ(groups->GetGroup(named->item(0), conflicts.Out()), 0);
  EXPECT_EQ(conflicts->GetCount(), 2);
}

// The record keys of a list, sorted: group order is not part of a rule's answer.
std::vector<std::string> keysOf(HVServices::IRecordList* list) {
  std::vector<std::string> keys;
  for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
    CBasePtr<HVServices::IString> key;
    if (list->GetRecordKey(i, key.Out()) == 0 && key) keys.emplace_back(key->c_str());
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST_F(AutomaticGroupsTest, AfterEditsTheRuleGroupsEqualAWholeRecomputation) {
  // Above one batch: the first computation is a pass of batches, the edits hinted runs.
  addRecords(1100);
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  auto range = [&](std::int64_t first, std::int64_t n) {
    CBasePtr<HVServices::IRecordList> part;
    EXPECT_EQ(all->CopyRange(first, n, part.Out()), 0);
    return part;
  };
  auto keyAt = [&](std::int64_t i) {
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(all->GetRecordKey(i, key.Out()), 0);
    return std::string(key ? key->c_str() : "");
  };
  CBasePtr<HVServices::IGroup> field, smart;
  ASSERT_EQ(groups->CreateGroup("Field notes", 3, range(0, 300).get(), field.Out()), 0);
  ASSERT_EQ(groups->CreateGroup("Shoals", 4, range(200, 200).get(), smart.Out()), 0);
  ASSERT_EQ(GetDatabaseExtension()->SetDatabaseProperty(db.get(), 19, "1"), 0);
  WindowedController c(db.get());
  c.Initialize(db.get(), 1);
  CAutoGroupSet* automatic = c.AutoSet();
  ASSERT_TRUE(automatic);
  ASSERT_TRUE(automatic->_get_unfiled_state());
  std::string recentId, unfiledId;
  ASSERT_NE(automatic->GetSubPartProperty(1, RowProperty::kIdText, Wire::Word(&recentId)), 0);
  ASSERT_NE(automatic->GetSubPartProperty(2, RowProperty::kIdText, Wire::Word(&unfiledId)), 0);
  auto* unfiledTask =
      dynamic_cast<CGroupRuleTask*>(c.DependencyManager()->Agent(unfiledId)->Task());
  ASSERT_TRUE(unfiledTask);

  auto members = [&](const std::string& id) {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->GetGroup(id.c_str(), group.Out()), 0);
    return keysOf(group.get());
  };
  auto expectWhole = [&](const char* step) {
    SCOPED_TRACE(step);
    CBasePtr<HVServices::IRecordList> unfiled, recent;
    ASSERT_EQ(IUnfiledGroup::_compute_unfiled_references(db.get(), unfiled.Out(), true), 0);
    ASSERT_EQ(IRecentlyAddedGroup::_compute_recently_added_references(db.get(), recent.Out(), 0),
              0);
    EXPECT_EQ(members(unfiledId), keysOf(unfiled.get()));
    EXPECT_EQ(members(recentId), keysOf(recent.get()));
  };

  // The first run: one turn drops members that left, then one batch a turn.
  gIdleTasks.ResetIdleTasks();
  int turns = 0, passTurns = 0;
  for (; turns < 50 && !gIdleTasks.ActiveTasks().empty(); ++turns) {
    gIdleTasks.DoIdleTasks();
    passTurns += unfiledTask->PassUnderWay() ? 1 : 0;
  }
  EXPECT_GE(passTurns, 2);  // the batches come after the first turn, one a turn
  idle();
  EXPECT_EQ(members(unfiledId).size(), 700u);
  expectWhole("first computation");

  // Two records change before the rule runs: both are tested, not only the later one.
  ASSERT_EQ(field->AddRecordKey(keyAt(600).c_str()), 0);     // filed now
  ASSERT_EQ(smart->RemoveRecordKey(keyAt(350).c_str()), 0);  // in no group now
  c.DependencyManager()->TriggerAllRules(keyAt(600).c_str());
  c.DependencyManager()->TriggerAllRules(keyAt(350).c_str());
  EXPECT_EQ(unfiledTask->PendingHints(), 2u);
  idle();
  expectWhole("two hinted records");

  // The library's own notices: a record to the trash, and new records.
  CBasePtr<HVServices::IRecordList> moved;
  ASSERT_EQ(db->MoveToTrash(range(900, 1).get(), moved.Out(), false), 0);
  c.DependencyManager()->TriggerAllRules(keyAt(900).c_str());
  addRecords(2);
  idle();
  expectWhole("trash and import");
  EXPECT_EQ(members(unfiledId).size(), 701u);
}

}  // namespace

namespace {

// The engine's posts of a smart group, of an automatic group with an icon rule, and the
// deletion of an automatic group, as the library window relays them.
TEST_F(AutomaticGroupsTest, TheEnginesSmartAndAutomaticGroupPostsAnswerByTheirRules) {
  addRecords(3);
  WindowedController c(db.get());
  c.Initialize(db.get(), 1);
  // My Groups is the selected row: new groups go where the selection is.
  c.selectedRow = c.PartCodesToRow(CGroupController::kRootSet, -1);
  const std::wstring smartName = L"Shoal One", autoName = L"Sounding Sheets";
  Common::SearchSpec search;
  search.terms.emplace_back();
  search.terms.back().value = L"shoal 1";
  CBasePtr<HVServices::IRecordList> two = firstRecords(2);
  struct Case {
    const char* what;
    std::int64_t code;
    ParameterVector params;
    bool withVector;
    std::int64_t answer;
  };
  const Case refused[] = {
      {"smart group without a vector", BusMsg::kPostSmartGroup, {}, false, -2},
      {"smart group without a search", BusMsg::kPostSmartGroup,
       Controller::PostSmartGroupMsg{&smartName, nullptr, false, nullptr, nullptr}.Pack(), true,
       -2},
      {"icon rule without a vector", BusMsg::kPostAutoGroupIconRule, {}, false, -2},
      {"icon rule without an extension", BusMsg::kPostAutoGroupIconRule,
       Controller::PostAutoGroupIconRuleMsg{&autoName, two.get(), nullptr}.Pack(), true, -3},
      {"icon rule without a name", BusMsg::kPostAutoGroupIconRule,
       Controller::PostAutoGroupIconRuleMsg{nullptr, two.get(), "pdf"}.Pack(), true, -3},
      {"deletion without a vector", BusMsg::kDeleteAutoGroup, {}, false, -2},
      {"deletion without a name", BusMsg::kDeleteAutoGroup, {0}, true, -3},
      {"deletion of a group that is not there", BusMsg::kDeleteAutoGroup,
       Controller::DeleteAutoGroupMsg{&autoName}.Pack(), true, -2},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.what);
    ParameterVector v = k.params;
    EXPECT_EQ(c.AcceptMessage(k.code, k.withVector ? &v : nullptr), k.answer);
  }
  CBasePtr<HVServices::IStringList> ids;
  ASSERT_EQ(groups->GetGroupIdsByName("Shoal One", 4, ids.Out()), 0);
  EXPECT_EQ(ids->size(), 0u);

  // The smart group keeps its search and holds what the search finds once its agent ran.
  ParameterVector smart =
      Controller::PostSmartGroupMsg{&smartName, &search, false, nullptr, nullptr}.Pack();
  EXPECT_GE(c.AcceptMessage(BusMsg::kPostSmartGroup, &smart), -1);
  idle();
  ASSERT_EQ(groups->GetGroupIdsByName("Shoal One", 4, ids.Out()), 0);
  ASSERT_EQ(ids->size(), 1u);
  CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->GetGroup(ids->item(0), group.Out()), 0);
  CBasePtr<HVServices::IString> stored;
  ASSERT_EQ(group->GetProperty("SEARCH", stored.Out()), 0);
  EXPECT_NE(std::string(stored->c_str()).find("shoal 1"), std::string::npos);
  EXPECT_EQ(group->GetCount(), 1);

  // The automatic group with its file type, in the automatic set; posted again it is filled
  // again, not doubled; deleted by name it leaves the set.
  ParameterVector icon = Controller::PostAutoGroupIconRuleMsg{&autoName, two.get(), "pdf"}.Pack();
  const std::int64_t posted = c.AcceptMessage(BusMsg::kPostAutoGroupIconRule, &icon);
  EXPECT_GE(posted, 0);
  ParameterVector again = Controller::PostAutoGroupIconRuleMsg{&autoName, two.get(), "pdf"}.Pack();
  EXPECT_EQ(c.AcceptMessage(BusMsg::kPostAutoGroupIconRule, &again), posted);
  ASSERT_EQ(groups->GetGroupIdsByName("Sounding Sheets", 2, ids.Out()), 0);
  ASSERT_EQ(ids->size(), 1u);
  ASSERT_EQ(groups->GetGroup(ids->item(0), group.Out()), 0);
  ASSERT_EQ(group->GetProperty("ICON_FILETYPE", stored.Out()), 0);
  EXPECT_STREQ(stored->c_str(), "pdf");
  EXPECT_EQ(group->GetCount(), 2);
  std::vector<std::wstring> labels = autoLabels(c);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), autoName), 1);
  ParameterVector gone = Controller::DeleteAutoGroupMsg{&autoName}.Pack();
  EXPECT_GE(c.AcceptMessage(BusMsg::kDeleteAutoGroup, &gone), 0);
  ASSERT_EQ(groups->GetGroupIdsByName("Sounding Sheets", 2, ids.Out()), 0);
  EXPECT_EQ(ids->size(), 0u);
  labels = autoLabels(c);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), autoName), 0);
}

}  // namespace
