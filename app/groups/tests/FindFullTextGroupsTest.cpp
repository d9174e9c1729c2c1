// Find Full Text's result groups over a real library: the messages Find Full Text sends, the
// order and uniqueness of the groups, pause, resume and cancel from the searching group's
// menu, and the groups' end with the library. The window is a stand-in that answers the
// pause question as the library window does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CFFTGroupController.h"
#include "app/groups/CFFTGroupSet.h"
#include "app/groups/GroupTypes.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/IdleTasks.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "pf/test/TempDir.h"

namespace {

using Controller::ParameterVector;
using Ovalith::CBasePtr;
using RowProperty = Controller::GroupRowProperty;
namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;

// Plays the library window around the real controller. A pause, resume or cancel command leaves
// the controller as a broadcast, is recorded here and changes paused; the controller's menu and
// icons then learn the state by asking this same object.
class FftWindowSide : public apptest::QuietWindowSide<CFFTGroupController> {
 public:
  explicit FftWindowSide(HVServices::IDatabase* library) : db(library) {}

  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    if (code < Controller::kFirstBroadcastCode) return 0;
    switch (code) {
      case BusMsg::kGetUserDatabase:
        // The extra slot is added only for the database question. The other broadcasts keep the
        // parameters they were sent with.
        v.push_back(0);
        Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
        return 1;
      case BusMsg::kPauseFindFullText:
        // at() throws if the message comes without its control code, so a malformed broadcast
        // fails the test instead of reading past the end.
        controls.push_back(v.at(0));
        // 0 pauses and 1 resumes. 2 cancels and leaves the flag alone, so a cancelled batch keeps
        // the state it had.
        if (v[0] != 2) paused = v[0] == 0;
        return 0;
      case BusMsg::kIsFindFullTextPaused:
        return paused ? 1 : 0;
      default:
        return AcceptMessage(code, &v) != 0 ? 1 : 0;
    }
  }
  bool LoadString(std::int64_t id, std::wstring& text) override {
    static const std::map<std::int64_t, std::wstring> strings{
        {35, L"Find Full Text"}, {56, L"Searching"}, {57, L"Found PDF"}, {58, L"Found URL"},
        {59, L"Not Found"},      {107, L"Pause"},    {108, L"Resume"},   {109, L"Cancel"}};
    const auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }

  CBasePtr<HVServices::IDatabase> db;
  // The control codes in the order they were sent, one entry for each command.
  std::vector<std::int64_t> controls;
  bool paused = false;
};

// Gives each test a library with four records, referred to by index in title order: Estuary is 0,
// Fjord is 3. Groups are filled only through the messages or directly in the store.
class FindFullTextGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Fft.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    for (const wchar_t* title : {L"Estuary", L"Lagoon", L"Delta", L"Fjord"}) {
      CBasePtr<Refloom::IParsedRecord> record;
      ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
      HVServices::IFormatServiceCallback::TextAttributes plain{};
      ASSERT_EQ(record->BeginField(3), 0);
      ASSERT_EQ(record->AddFieldText(3, title, plain), 0);
      ASSERT_EQ(record->EndField(3), 0);
      CBasePtr<HVServices::IString> key;
      ASSERT_EQ(record->Save(0, key.Out()), 0);
      ids.push_back(key->c_str());
    }
    // Clears idle tasks left over from the setup or another test, so none of them runs into this
    // one.
    apptest::RemoveAllIdleTasks();
  }
  void TearDown() override {
    // Let go before Close, since the groups come from the library.
    groups = nullptr;
    apptest::RemoveAllIdleTasks();
    if (db) (void)db->Close();
  }
  // The caller must hold the returned pointer while a message is under way, because the message
  // carries only the list's raw address.
  CBasePtr<HVServices::IRecordList> list(std::vector<int> which) {
    CBasePtr<HVServices::IRecordList> out;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(out.Out()), 0);
    for (int i : which)
      EXPECT_EQ(out->AddRecordKey(ids[static_cast<std::size_t>(i)].c_str()), 0);
    return out;
  }
  // What Find Full Text sends through the window: the code relayed to the group controller.
  static std::int64_t send(CFFTGroupController& c, std::int64_t code, ParameterVector v) {
    // The relay expects the message's own parameters first, then a zero slot, then the code, so
    // {list, 2} travels as {list, 2, 0, code}. The vector is taken by value, which leaves the
    // caller's copy without these two entries.
    v.push_back(0);
    v.push_back(code);
    return c.AcceptMessage(WindowMsg::kRelay, &v);
  }
  void put(CFFTGroupController& c, std::vector<int> which, std::int64_t groupCode) {
    // Named rather than passed inline, so the list stays alive until send has returned.
    CBasePtr<HVServices::IRecordList> records = list(which);
    (void)send(c, WindowMsg::kAddToFindFullTextGroup,
               Controller::FindFullTextGroupMsg{records.get(), groupCode}.Pack());
  }
  // Each shown group: its label and its record positions.
  std::vector<std::pair<std::wstring, std::vector<int>>> shown(CFFTGroupController& c) {
    std::vector<std::pair<std::wstring, std::vector<int>>> out;
    CFFTGroupSet* set = c.FindFullTextSet();
    // GetCount includes the heading, so a set with two groups reports 3 and rows 0 and 1 are read.
    for (std::int64_t row = 0; set && row + 1 < set->GetCount(); ++row) {
      std::wstring label;
      EXPECT_TRUE(set->GetLabel(row, label));
      CBasePtr<HVServices::IRecordList> records;
      std::vector<int> members;
      // The outer loop goes over the fixture's records, so members come out in index order
      // whatever the list's order, and a record listed twice appears twice. A row without a record
      // list shows as an empty group.
      if (set->GetRecords(row, records.Out()))
        for (std::size_t i = 0; i < ids.size(); ++i)
          for (std::int64_t k = 0; k < records->GetCount(); ++k) {
            CBasePtr<HVServices::IString> key;
            if (records->GetRecordKey(k, key.Out()) == 0 && ids[i] == key->c_str())
              members.push_back(static_cast<int>(i));
          }
      out.emplace_back(label, members);
    }
    return out;
  }
  std::int64_t fftGroupCount() {
    // Starts at -1 so that a failed call can't pass for a count of zero.
    std::int64_t n = -1;
    EXPECT_EQ(groups->GetGroupCount(GroupType::kFindFullText, &n), 0);
    return n;
  }

  pf::test::TempDir dir{"fft-groups"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  std::vector<std::string> ids;
};

using Shown = std::vector<std::pair<std::wstring, std::vector<int>>>;

// Follows one batch from start to end: references enter the searching group, results arrive, a
// result changes, malformed messages are sent, references leave, and the library closes.
TEST_F(FindFullTextGroupsTest, ReferencesMoveFromSearchingToTheGroupOfTheirLastResult) {
  FftWindowSide c(db.get());
  c.Initialize(db.get(), 1);
  ASSERT_NE(c.FindFullTextSet(), nullptr);
  std::wstring heading;
  EXPECT_TRUE(c.FindFullTextSet()->GetLabel(CGroupSetController::kHeading, heading));
  EXPECT_EQ(heading, L"Find Full Text");
  EXPECT_EQ(shown(c), Shown{});

  // A batch starts; results come in any order; the searching group is never a result's.
  put(c, {0, 1, 2, 3}, CFFTGroupSet::kSearch);
  // Results are sent in the reverse of the display order, so the comparison below proves that the
  // groups are placed by kind and not by time of creation.
  put(c, {3}, CFFTGroupSet::kNotFound);
  put(c, {1}, CFFTGroupSet::kFoundUrls);
  put(c, {0}, CFFTGroupSet::kFoundPdfs);
  // The searching group still lists all four. A result is added beside it, and a reference leaves
  // only through the explicit remove message further down.
  EXPECT_EQ(shown(c), (Shown{{L"Searching", {0, 1, 2, 3}},
                             {L"Found PDF", {0}},
                             {L"Found URL", {1}},
                             {L"Not Found", {3}}}));
  // A link found later for a reference with a PDF moves it; searching again touches no result.
  put(c, {0}, CFFTGroupSet::kFoundUrls);
  // References 0 and 1 are already in the searching group, so this also shows that adding them
  // again makes no duplicates.
  put(c, {0, 1}, CFFTGroupSet::kSearch);
  // Reference 0 has moved from Found PDF to Found URL, since a reference is in one result group at
  // most. The emptied Found PDF group keeps its row.
  EXPECT_EQ(shown(c), (Shown{{L"Searching", {0, 1, 2, 3}},
                             {L"Found PDF", {}},
                             {L"Found URL", {0, 1}},
                             {L"Not Found", {3}}}));

  // Malformed messages change nothing.
  CBasePtr<HVServices::IRecordList> two = list({2});
  const std::int64_t word = Controller::Wire::Word(two.get());
  // A valid add or remove holds a list and one group code, and a group deletion holds the code
  // alone. The entries break this one way at a time: a code outside the four groups, a parameter
  // too many or too few, or a null list.
  const std::vector<std::pair<std::int64_t, ParameterVector>> malformed{
      {WindowMsg::kAddToFindFullTextGroup, {word, 5}},
      {WindowMsg::kAddToFindFullTextGroup, {word, 0}},
      {WindowMsg::kAddToFindFullTextGroup, {word, 2, 0}},
      {WindowMsg::kAddToFindFullTextGroup, {0, 2}},
      {WindowMsg::kAddToFindFullTextGroup, {word}},
      {WindowMsg::kRemoveFromFindFullTextGroup, {word, 1, 1}},
      {WindowMsg::kRemoveFindFullTextGroup, {7}},
      {WindowMsg::kRemoveFindFullTextGroup, {1, 1}},
  };
  const Shown before = shown(c);
  // Compared after each message, so the failing entry is named and a later one can't hide its
  // effect.
  for (const auto& [code, params] : malformed) {
    (void)send(c, code, params);
    EXPECT_EQ(shown(c), before) << code << " with " << params.size() << " parameters";
  }

  // Each reference leaves the searching group as it completes; the batch's end deletes it.
  for (int i : {0, 1, 2}) {
    // A list of one reference at a time, as references finish singly. After 0, 1 and 2 only 3 is
    // left, so the group still exists until it is deleted by its own message.
    CBasePtr<HVServices::IRecordList> one = list({i});
    (void)send(c, WindowMsg::kRemoveFromFindFullTextGroup,
               Controller::FindFullTextGroupMsg{one.get(), CFFTGroupSet::kSearch}.Pack());
  }
  EXPECT_EQ(shown(c).front(), (std::pair<std::wstring, std::vector<int>>{L"Searching", {3}}));
  (void)send(c, WindowMsg::kRemoveFindFullTextGroup, {CFFTGroupSet::kSearch});
  // With the searching group gone the rows move up, so row 0 is now Found PDF. The permission
  // check below relies on that.
  EXPECT_EQ(shown(c), (Shown{{L"Found PDF", {}}, {L"Found URL", {0, 1}}, {L"Not Found", {3}}}));
  // Counted in the store, where the empty Found PDF group is included.
  EXPECT_EQ(fftGroupCount(), 3);

  // Result groups may be pruned by hand; the searching group may not.
  EXPECT_EQ(c.FindFullTextSet()->GetSubPartProperty(0, RowProperty::kMayRemoveReferences, 0), 1);

  // The library closes: the groups go with it.
  (void)c.AcceptMessage(BusMsg::kLibraryClosing, nullptr);
  // Both the store and the shown set are checked, since a set that was merely cleared would leave
  // groups behind in the library.
  EXPECT_EQ(fftGroupCount(), 0);
  EXPECT_EQ(shown(c), Shown{});
}

// Puts five groups straight into the store, two of them with the same tag, one with an unknown tag
// and one with none. It looks at them first through a bare set and then through a controller,
// which deletes them.
TEST_F(FindFullTextGroupsTest, OnlyTheFirstGroupOfAValidTagIsShownAndLeftoversGoAtStart) {
  const std::vector<std::pair<const char*, const char*>> made{{"Old search", "search"},
                                                              {"Second search", "search"},
                                                              {"Odd", "found_everything"},
                                                              {"Untagged", nullptr},
                                                              {"Old misses", "not_found"}};
  for (const auto& [name, tag] : made) {
    CBasePtr<HVServices::IGroup> group;
    ASSERT_EQ(groups->CreateGroup(name, GroupType::kFindFullText, nullptr, group.Out()), 0);
    // A null tag leaves the property unset, which is a different case from a tag that is not
    // recognised.
    if (tag) {
      ASSERT_EQ(group->SetProperty(CFFTGroupSet::kCodeProperty, tag), 0);
    }
  }
  {
    // Read before a controller clears them: a set over the store shows one group per tag.
    FftWindowSide c(db.get());
    // The set is used without initialising the controller, because that would delete the groups
    // before they could be read.
    CFFTGroupSet set;
    set._set_proxy(&c, &c);
    // The proxy is set first, since the set reaches the window's side through it.
    set.Initialize(groups.get());
    // Two groups and the heading. In reverse name order the store gives Untagged, Second search,
    // Old search, Old misses, Odd; the second "search" is dropped, and so are the unknown tag and
    // the missing one.
    ASSERT_EQ(set.GetCount(), 3);
    std::wstring first, second;
    EXPECT_TRUE(set.GetLabel(0, first));
    EXPECT_TRUE(set.GetLabel(1, second));
    // The set lists the store's groups in reverse name order; the first of a tag wins.
    EXPECT_EQ(first, L"Second search");
    EXPECT_EQ(second, L"Old misses");
    // Tags are matched with regard to case: "search" is valid and "Search" is not.
    EXPECT_EQ(CFFTGroupSet::grouptag_to_groupcode("Search"), CFFTGroupSet::kUnknown);
  }
  // A library opened again starts with an empty set.
  FftWindowSide c(db.get());
  c.Initialize(db.get(), 1);
  // All five are gone, including those the set would not have shown, so the clearing goes by group
  // type and not by tag.
  EXPECT_EQ(fftGroupCount(), 0);
  EXPECT_EQ(shown(c), Shown{});
}

// Sends each command through the controller's menu and checks that the searching group's menu and
// icons follow the window's paused state.
TEST_F(FindFullTextGroupsTest, TheSearchingGroupPausesResumesAndCancelsTheBatch) {
  FftWindowSide c(db.get());
  c.Initialize(db.get(), 1);
  // This fixes the rows used below: 0 is the searching group and 1 is Found PDF.
  put(c, {0, 1}, CFFTGroupSet::kSearch);
  put(c, {2}, CFFTGroupSet::kFoundPdfs);
  CFFTGroupSet* set = c.FindFullTextSet();
  ASSERT_NE(set, nullptr);
  // Returns only the command IDs. GetDynamicMenu must succeed for a row without commands as well,
  // with an empty list as the result.
  auto menu = [&](std::int64_t row) {
    std::vector<Controller::dynamic_menu_item> items;
    EXPECT_TRUE(set->GetDynamicMenu(row, items));
    std::vector<std::int64_t> commands;
    for (const auto& item : items)
      commands.push_back(item.id);
    return commands;
  };
  auto icons = [&](std::int64_t row) {
    return std::pair{set->GetSubPartProperty(row, RowProperty::kSmallIcon, 0),
                     set->GetSubPartProperty(row, RowProperty::kLargeIcon, 0)};
  };
  // A running batch offers two commands on the searching row; a result group offers none.
  EXPECT_EQ(menu(0), (std::vector<std::int64_t>{576, 578}));
  EXPECT_EQ(menu(1), std::vector<std::int64_t>{});
  // The searching group has one pair of icons while running and another while paused, 1069 and
  // 1070. Result groups have their own pair, whatever the batch does.
  EXPECT_EQ(icons(0), (std::pair<std::int64_t, std::int64_t>{1071, 1072}));
  EXPECT_EQ(icons(1), (std::pair<std::int64_t, std::int64_t>{1065, 1066}));
  // The heading has no icon, which is reported as -1.
  EXPECT_EQ(set->GetSubPartProperty(CGroupSetController::kHeading, RowProperty::kSmallIcon, 0), -1);

  std::wstring title;
  std::int64_t kind = 0;
  EXPECT_TRUE(c.IsMenuHandled(Controller::MenuId::kPauseFindFullText));
  // Resume is enabled even though nothing is paused yet, and its title is loaded through
  // LoadString.
  EXPECT_TRUE(c.IsMenuEnabled(Controller::MenuId::kResumeFindFullText, true, title, kind));
  EXPECT_EQ(title, L"Resume");
  // The command goes out as control code 0, which sets paused in the window. The menu and icon
  // checks that follow read the state back from there.
  c.Menu(Controller::MenuId::kPauseFindFullText, true);
  EXPECT_TRUE(c.paused);
  EXPECT_EQ(menu(0), (std::vector<std::int64_t>{Controller::MenuId::kResumeFindFullText,
                                                Controller::MenuId::kCancelFindFullText}));
  EXPECT_EQ(icons(0), (std::pair<std::int64_t, std::int64_t>{1069, 1070}));
  c.Menu(Controller::MenuId::kResumeFindFullText, true);
  EXPECT_FALSE(c.paused);
  EXPECT_EQ(icons(0), (std::pair<std::int64_t, std::int64_t>{1071, 1072}));
  c.Menu(Controller::MenuId::kCancelFindFullText, true);
  // One control code for each command and in the same order: pause, resume, cancel.
  EXPECT_EQ(c.controls, (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
