// Groups and reference windows of a library window with the real engine, the record scrap
// read from pasteboard data, and the sync library's rebuilt data folder.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IString.h"
#include "app/library/GroupWindowParams.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/Window/Document/CompressedLibraryWindowUI.h"
#include "app/library/Window/Document/LibraryReferenceWindow.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryWindow.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/TableView.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;

// The pointer goes through intptr_t, which is wide enough to hold it, and then into the 64-bit
// slot type that ParameterVector carries.
std::int64_t addressOf(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// A reference window on one record that records what the library asks of it.
class FakeReferenceWindow : public LibraryReferenceWindow {
 public:
  FakeReferenceWindow(std::string refId, std::int64_t recordIndex)
      : id(std::move(refId)), index(recordIndex) {}
  std::string myRefID() const override { return id; }
  std::int64_t myRecordIndex() const override { return index; }
  bool isSaving() const override { return saving; }
  void refreshWithUserEdits() override { ++refreshed; }
  // Counts the request and gives the prepared answer; false plays a user who cancels, so the
  // caller must not go on.
  bool saveIfChanged_withCancel(bool, bool) override {
    ++saveAsked;
    return saveAnswer;
  }
  void revertReference() override { ++reverted; }
  // Only counts and answers. The fake stays registered with the document even after a "successful"
  // close, so the test has to remove it itself.
  bool close_RefWindow() override {
    ++closed;
    return closeAnswer;
  }

  std::string id;
  std::int64_t index;
  // By default a window is idle and agrees to everything, so a test sets only the answer that it
  // wants refused.
  bool saving = false, saveAnswer = true, closeAnswer = true;
  int refreshed = 0, saveAsked = 0, reverted = 0, closed = 0;
};

// Fixture for a library document opened from a real file. Its helpers build the record lists and
// controller messages that the tests send, so each test mostly states which windows, tabs or
// records should react.
class LibraryWindowGroupsTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
  // Records are written to the file before it is opened, so the document already has them when it
  // loads: opened(2) gives "Title 0" and "Title 1". The local Ref ends here while callers go on
  // using the reference, so they make close() their last use of it.
  LibraryDocument& opened(int records) {
    const fs::path path = makeLibrary("Groups.ozk");
    for (int i = 0; i < records; ++i)
      EXPECT_GT(AddRecord(path, L"Title " + std::to_wstring(i)), 0);
    pf::Ref<pf::Document> doc = open(path);
    EXPECT_TRUE(doc);
    return *dynamic_cast<LibraryDocument*>(doc.get());
  }
  // Copies count records starting at the zero-based index first, so range(doc, 0, 2) holds records
  // 0 and 1. A result of 0 from CopyRange means success.
  static CBasePtr<HVServices::IRecordList> range(LibraryDocument& doc, std::int64_t first,
                                                 std::int64_t count) {
    CBasePtr<HVServices::IRecordList> part;
    EXPECT_EQ(doc.GetRecordList()->CopyRange(first, count, part.Out()), 0);
    return part;
  }
  // The id is copied into a std::string because the key object is released on return.
  static std::string idAt(LibraryDocument& doc, std::int64_t i) {
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(doc.GetRecordList()->GetRecordKey(i, key.Out()), 0);
    return key->c_str();
  }
  // Sends a controller message with the list's address as its first parameter; a null list arrives
  // as 0. The vector is a local, so it is valid only during this call. The result is the
  // document's own answer, which for the save and trash messages is 1 to go on and 0 to stop.
  std::int64_t message(LibraryDocument& doc, std::int64_t code, HVServices::IRecordList* list) {
    HVServices::ParameterVector v{addressOf(list)};
    return doc.handleControllerMessage(ControllerMessage::MakeDictionary(code, &v, nullptr));
  }
};

TEST_F(LibraryWindowGroupsTest, AGroupShowsItsRecordsAndSelectsOnlyThoseItShows) {
  LibraryDocument& doc = opened(4);
  LibraryRecordList* list = doc.libraryRecordList();
  ASSERT_TRUE(list);

  DisplayGroupParams group;
  group.groupID = "G1";
  group.title = L"Two of them";
  group.records = range(doc, 0, 2);
  // All four records are offered as the selection while the group shows two, so the expected count
  // of 2 selected rows proves that the other ids are ignored.
  group.selection = doc.GetRecordList();  // names references outside the group too
  group.selectionMode = 1;
  doc.OnDisplayGroup(group);
  EXPECT_EQ(list->tabInfo().strID, "G1");
  EXPECT_EQ(list->numberOfRows(), 2);
  EXPECT_EQ(list->numberOfSelectedRows(), 2);
  EXPECT_EQ(doc.tabsController()->libraryTabsHeader()->labelForSegment(0).displayUtf8(),
            "Two of them");

  // Mode 2 without records keeps the list shown now; mode 1 without a selection keeps it.
  list->selectRows({1});
  // This group carries neither records nor a title, so the two rows still shown afterwards can
  // only come from the previous group.
  DisplayGroupParams again;
  again.groupID = "G2";
  again.selectionMode = 2;
  doc.OnDisplayGroup(again);
  EXPECT_EQ(list->numberOfRows(), 2);
  DisplayGroupParams whole;
  whole.groupID = "all";
  whole.selectionMode = 1;
  // Row 0 is noted by its record id and not by its row number, because the list grows from 2 to 4
  // rows and the same record might land in another row.
  list->selectRows({0});
  const std::string kept = list->recordIDAtRow(0);
  doc.OnDisplayGroup(whole);
  EXPECT_EQ(list->numberOfRows(), 4);
  ASSERT_EQ(list->numberOfSelectedRows(), 1);
  EXPECT_EQ(list->recordIDAtRow(list->selectedRows()[0]), kept);
  doc.close();
}

TEST_F(LibraryWindowGroupsTest, WithoutAGroupControllerANewTabShowsTheWholeLibrary) {
  LibraryDocument& doc = opened(3);
  // The precondition of this test: with a group controller present, the new tab's content could be
  // decided there instead.
  ASSERT_FALSE(doc.getGroupController());
  doc.tabsController()->addTab(nullptr);
  ASSERT_EQ(doc.tabsController()->tabCount(), 2);
  EXPECT_EQ(doc.libraryRecordList()->numberOfRows(), 3);
  // The new tab starts with its first row selected, not with an empty selection.
  EXPECT_EQ(doc.libraryRecordList()->selectedRows(), std::vector<std::int64_t>{0});
  doc.close();
}

TEST_F(LibraryWindowGroupsTest, RenamedAndDeletedGroupsReachTheTabsShowingThem) {
  LibraryDocument& doc = opened(1);
  LibraryTabsController& tabs = *doc.tabsController();
  // Displays a group in whichever tab is active, so its effect depends on the addTab calls between
  // its uses.
  auto show = [&doc](const std::string& id, const std::wstring& title) {
    DisplayGroupParams p;
    p.groupID = id;
    p.title = title;
    doc.OnDisplayGroup(p);
  };
  // Each added tab becomes the active one, so the tabs end up as 0: A, 1: B, 2: A, with tab 2
  // active. Group A is thus shown by both an inactive and an active tab.
  show("A", L"Alpha");
  tabs.addTab(nullptr);
  show("B", L"Beta");
  tabs.addTab(nullptr);
  show("A", L"Alpha");
  ASSERT_EQ(tabs.selectedTabIndex(), 2);

  // The rename parameters hold pointers to these strings, so the strings must outlive the call.
  const std::string id = "A";
  const std::wstring name = L"Renamed";
  doc.onGroupRenamed(GroupRenamedParams{&id, &name});
  LibrarySegmentControl& header = *tabs.libraryTabsHeader();
  EXPECT_EQ(header.labelForSegment(0).displayUtf8(), "Renamed");
  EXPECT_EQ(header.labelForSegment(1).displayUtf8(), "Beta");
  EXPECT_EQ(header.labelForSegment(2).displayUtf8(), "Renamed");

  // The active tab is left alone; the inactive one switches and reloads when shown.
  doc.onGroupDeleted(GroupDeletedParams{"A", "all", L"All References"});
  // Tab 0 is switched to the replacement group at once but only flagged for reloading, while
  // active tab 2 still names the deleted group.
  EXPECT_EQ(tabs.recordLists()[0]->tabInfo().strID, "all");
  EXPECT_TRUE(tabs.recordLists()[0]->tabInfo().bRefreshRecordList);
  EXPECT_EQ(tabs.recordLists()[2]->tabInfo().strID, "A");
  EXPECT_EQ(header.labelForSegment(0).displayUtf8(), "All References");
  // Moving the segment and then calling tabSelected plays a click on tab 0. Showing the tab uses
  // up its reload flag, and tab 0 is now the active one, leaving tabs 1 and 2 inactive for the
  // next step.
  header.setSelectedSegment(0);
  tabs.tabSelected(&header);
  EXPECT_FALSE(tabs.recordLists()[0]->tabInfo().bRefreshRecordList);

  // A refresh callback marks the inactive tabs it answers for.
  static auto refreshB = [](const std::string& group, std::wstring& title) {
    // Returning false means the group is not this callback's concern; returning true asks for a
    // reload under the title written to the second argument.
    if (group != "B") return false;
    title = L"Beta again";
    return true;
  };
  // The unary plus turns the captureless lambda into a plain function pointer, whose address can
  // travel as an integer. The type is lost on the way, so the lambda's signature has to match the
  // one the document calls.
  HVServices::ParameterVector v{addressOf(reinterpret_cast<const void*>(+refreshB))};
  doc.onGroupRefreshInactiveTabs(&v);
  EXPECT_TRUE(tabs.recordLists()[1]->tabInfo().bRefreshRecordList);
  // Tab 2 is inactive as well, but it shows A, for which the callback returned false.
  EXPECT_FALSE(tabs.recordLists()[2]->tabInfo().bRefreshRecordList);
  EXPECT_EQ(header.labelForSegment(1).displayUtf8(), "Beta again");
  doc.close();
}

TEST_F(LibraryWindowGroupsTest, EveryWindowOfARecordIsRefreshedSavedAndClosed) {
  LibraryDocument& doc = opened(2);
  const std::string first = idAt(doc, 0);
  auto one = pf::make<FakeReferenceWindow>(first, 0);
  // Same record id as the first window but a different index, so finding both proves that windows
  // are matched by id and not by position.
  auto two = pf::make<FakeReferenceWindow>(first, 3);
  // Stands for a reference that has no id yet.
  auto fresh = pf::make<FakeReferenceWindow>("", -1);
  auto other = pf::make<FakeReferenceWindow>(idAt(doc, 1), 1);
  for (const auto& w : {fresh, one, two, other})
    doc.addReferenceWindow(w);
  // With two windows on the record, the one added first is returned.
  EXPECT_EQ(doc.getOpenRefWinCon(first), one.get());
  // The window without an id is registered, yet an empty id must not find it; otherwise unsaved
  // references would be taken for one another.
  EXPECT_EQ(doc.getOpenRefWinCon(""), nullptr);
  EXPECT_EQ(doc.openRefWinCons(first).size(), 2u);

  CBasePtr<HVServices::IRecordList> changed = range(doc, 0, 1);
  // A batch change: both windows save first, and both reload afterwards.
  EXPECT_EQ(message(doc, Controller::WindowMsg::kSaveModifiedRecords, changed.get()), 1);
  EXPECT_EQ(one->saveAsked, 1);
  EXPECT_EQ(two->saveAsked, 1);
  // The second record is not in the changed list, so its window is not bothered.
  EXPECT_EQ(other->saveAsked, 0);
  EXPECT_EQ(message(doc, Controller::WindowMsg::kRefreshRecords, changed.get()), 0);
  EXPECT_EQ(one->refreshed, 1);
  EXPECT_EQ(two->refreshed, 1);
  // A window in the middle of its own save is passed over, so its count stays at 1 through a
  // second refresh.
  two->saving = true;
  (void)message(doc, Controller::WindowMsg::kRefreshRecords, changed.get());
  EXPECT_EQ(two->refreshed, 1);

  // A cancel in the second window stops the change.
  two->saveAnswer = false;
  EXPECT_EQ(message(doc, Controller::WindowMsg::kSaveModifiedRecords, changed.get()), 0);
  // With no list there are no windows to ask, so the answer is 1 even though the second window
  // would still refuse.
  EXPECT_EQ(message(doc, Controller::WindowMsg::kSaveModifiedRecords, nullptr), 1);

  // To the trash: the record's windows drop their edits and close, until one refuses.
  one->closeAnswer = false;
  // The windows are visited in the order they were added. The first drops its edits, refuses to
  // close and ends the walk, so the second is never asked.
  EXPECT_EQ(message(doc, Controller::WindowMsg::kRecordsWillBeTrashed, changed.get()), 0);
  EXPECT_EQ(one->reverted, 1);
  EXPECT_EQ(two->closed, 0);
  one->closeAnswer = true;
  // On the retry the first window agrees, the walk reaches the second, and the whole change may go
  // on.
  EXPECT_EQ(message(doc, Controller::WindowMsg::kRecordsWillBeTrashed, changed.get()), 1);
  EXPECT_EQ(two->closed, 1);
  EXPECT_EQ(other->closed, 0);
  // Once the first window is removed, the lookup falls through to the next window on the same
  // record.
  doc.removeReferenceWindow(one.get());
  EXPECT_EQ(doc.getOpenRefWinCon(first), two.get());
  doc.close();
}

TEST_F(LibraryWindowGroupsTest, ASyncBackupAsksWhereItGoes) {
  LibraryDocument& doc = opened(1);

  // The backup before a sync: the user chooses where, or cancels.
  ICompressedLibraryUI* previous =
      ICompressedLibraryUI::Install(&CompressedLibraryWindowUI::Shared());
  // Cancelling the panel must give 0, so that the sync does not go ahead without its backup.
  agent.expect(pf::test::Ask::savePanel()).cancel();
  EXPECT_EQ(message(doc, Controller::WindowMsg::kCompressLibraryForSync, nullptr), 0);
  const fs::path backup = home.path() / "Backup.ozkx";
  agent.expect(pf::test::Ask::savePanel()).choose(backup);
  // The answer 1 alone would not prove that anything was written, hence the check for the file
  // afterwards.
  EXPECT_EQ(message(doc, Controller::WindowMsg::kCompressLibraryForSync, nullptr), 1);
  EXPECT_TRUE(fs::exists(backup));
  // Puts back the UI that Install returned earlier, so later tests do not run with the window
  // version.
  ICompressedLibraryUI::Install(previous);
  doc.close();
}

TEST_F(LibraryWindowGroupsTest, TheSyncLibraryReachedThroughALinkIsFlaggedWhenRebuilt) {
  const fs::path library = makeLibrary("Synced.ozk");
  // The link points at the folder that holds the library, so one file can be reached by two
  // different paths.
  const fs::path link = home.path() / "linked";
  fs::create_directory_symlink(home.path(), link);
  Common::Preferences::strSyncLibraryPath = library.wstring().c_str();
  // Preferences are shared state: the error starts empty so that a change can be seen, and both
  // values are cleared again at the end.
  Common::Preferences::strSyncLastError = L"";
  auto doc = pf::make<LibraryDocument>();
  // A different file in the same linked folder is not the sync library, so no error is recorded.
  doc->_check_sync_data_folder_rebuild((link / "Other.ozk").c_str());
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError)), L"");
  // Spelled through the link and a "sub/.." detour, this path still leads to Synced.ozk. A plain
  // text comparison with the stored path would miss it.
  doc->_check_sync_data_folder_rebuild((link / "sub" / ".." / "Synced.ozk").c_str());
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError)),
            L"Client.DataFolder.Replaced");
  Common::Preferences::strSyncLibraryPath = L"";
  Common::Preferences::strSyncLastError = L"";
}

}  // namespace

namespace {

// A pane whose help names it.
class HelpedPane : public pf::View {
 public:
  using pf::View::View;
  pf::String secretIdentity() const { return pf::String(u"Groups Pane"); }
  const pf::MethodTable& methods() const override { return classMethods(); }
  // Adds secretIdentity, under that name, to the entries inherited from pf::View. The static local
  // means the table is built once, on the first call.
  static const pf::MethodTable& classMethods() {
    static const auto t = pf::MethodTable::of<HelpedPane>(pf::View::classMethods())
                              .method("secretIdentity", &HelpedPane::secretIdentity);
    return t;
  }
};

TEST(LibraryWindowPanes, ContextHelpNamesTheFocusedPaneOrTheLibrary) {
  // Declared first so that it is destroyed last, after the window and views that run on it.
  pf::test::TestRuntime runtime;
  auto window = pf::make<OZLibraryWindow>(pf::Rect(0, 0, 400, 300), pf::WindowStyleStandard);
  auto content = pf::make<pf::View>(pf::Rect(0, 0, 400, 300));
  window->setContentView(content);
  auto pane = pf::make<HelpedPane>(pf::Rect(0, 0, 200, 300));
  auto inside = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 300));
  auto plain = pf::make<pf::TableView>(pf::Rect(200, 0, 200, 300));
  // The table sits inside the named pane and the other one directly in the content view, so only
  // the first has an ancestor that can supply a name.
  pane->addSubview(inside);
  content->addSubviews({pane, plain});
  // No view has been given the focus yet, so the library's own name is used.
  EXPECT_EQ(window->secretIdentity().displayUtf8(), "Library");
  // The focused table has no help name itself; the answer comes from the pane around it.
  ASSERT_TRUE(window->makeFirstResponder(inside.get()));
  EXPECT_EQ(window->secretIdentity().displayUtf8(), "Groups Pane");
  ASSERT_TRUE(window->makeFirstResponder(plain.get()));
  EXPECT_EQ(window->secretIdentity().displayUtf8(), "Library");
}

TEST(LibraryWindowPanes, OptionTabCyclesThePanesAndControlTabIsSwallowed) {
  pf::test::TestRuntime runtime;
  auto window = pf::make<OZLibraryWindow>(pf::Rect(0, 0, 800, 600), pf::WindowStyleStandard);
  auto content = pf::make<pf::View>(pf::Rect(0, 0, 800, 600));
  window->setContentView(content);
  std::array<pf::Ref<pf::View>, 4> roots;
  std::array<pf::Ref<pf::TableView>, 4> keys;
  // Four panes side by side, at x = 0, 200, 400 and 600. Each root holds a table that can take the
  // focus, and the checks compare against the tables, not the roots.
  for (std::size_t i = 0; i < 4; ++i) {
    roots[i] = pf::make<pf::View>(pf::Rect(200.0 * static_cast<double>(i), 0, 200, 600));
    keys[i] = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 600));
    roots[i]->addSubview(keys[i]);
    content->addSubview(roots[i]);
  }
  // Pane 0 belongs to the window itself, while panes 1 to 3 are supplied by the active tab through
  // the callback below.
  window->setGroupsRootView(roots[0].get());
  window->setGroupsView(keys[0].get());
  bool withSearch = true;
  // The panes are asked for through a callback, so changing withSearch later takes effect without
  // setting it up again. A null entry is a pane that the tab does not show.
  window->activeTabPanes = [&] {
    return std::array<pf::View*, 3>{withSearch ? roots[1].get() : nullptr, roots[2].get(),
                                    roots[3].get()};
  };
  auto focus = [&window] { return window->firstResponder(); };

  // Nothing moves while the focus is in no pane.
  window->sendEvent(pf::Event::keyDown(48, u"\t", pf::OptionKeyMask));
  EXPECT_EQ(focus(), window.get());

  ASSERT_TRUE(window->makeFirstResponder(keys[0].get()));
  window->sendEvent(pf::Event::keyDown(48, u"\t", pf::OptionKeyMask));
  EXPECT_EQ(focus(), keys[1].get());
  // Adding Shift walks backwards: from pane 1 to 0, and then past the start to pane 3.
  window->sendEvent(pf::Event::keyDown(48, u"\t", pf::OptionKeyMask | pf::ShiftKeyMask));
  EXPECT_EQ(focus(), keys[0].get());
  window->sendEvent(pf::Event::keyDown(48, u"\t", pf::OptionKeyMask | pf::ShiftKeyMask));
  EXPECT_EQ(focus(), keys[3].get());
  // Forward from the last pane wraps round to the first, 3 to 0.
  window->sendEvent(pf::Event::keyDown(48, u"\t", pf::OptionKeyMask));
  EXPECT_EQ(focus(), keys[0].get());

  // A pane the tab does not show is passed over.
  withSearch = false;
  // From pane 0 the next would be pane 1, but its entry is now null, so the focus lands in pane 2.
  window->sendEvent(pf::Event::keyDown(48, u"\t", pf::OptionKeyMask));
  EXPECT_EQ(focus(), keys[2].get());

  // Control-Tab is taken and does nothing; plain and Command-Tab are not the window's.
  EXPECT_TRUE(window->filterWindowEvent(pf::Event::keyDown(48, u"\t", pf::ControlKeyMask)));
  EXPECT_TRUE(window->filterWindowEvent(
      pf::Event::keyDown(48, u"\t", pf::ControlKeyMask | pf::ShiftKeyMask)));
  EXPECT_FALSE(window->filterWindowEvent(pf::Event::keyDown(48, u"\t")));
  EXPECT_FALSE(window->filterWindowEvent(pf::Event::keyDown(48, u"\t", pf::CommandKeyMask)));
  // Option alone is not enough: with another key than Tab the event is left for others.
  EXPECT_FALSE(window->filterWindowEvent(pf::Event::keyDown(12, u"q", pf::OptionKeyMask)));
  // The focus is still in pane 2, so none of the filtered events moved it, including the two that
  // were taken.
  EXPECT_EQ(focus(), keys[2].get());
}

}  // namespace
