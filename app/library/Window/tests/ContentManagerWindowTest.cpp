// The content managers' window over the real engine, driven as a user drives it: the header
// clicks that sort, the find pop-up, type-to-select and the tool tips of the rows; Delete
// with its question and its error; Edit and New of a kind whose editors are a module of
// their own; the picker's double click, Return and Cancel; the information panel, the
// window's frame and the File menu's close item; Get More; the quick search's reveal of
// its field; and the style preview's request and RTF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/ContentToolbarView.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/content/Window/StylePreview.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationObservation.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/test/Ask.h"
#include "pf/test/Command.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/Font.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Screen.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

namespace {

namespace fs = std::filesystem;
using pf::test::Ask;

// Each test works in a home of its own, with the three content folders set to subfolders of it,
// and asks its questions of a scripted agent. Files are saved through the engine's services, the
// shared factory shows a manager, and the helpers then press, click and read it. The managers also
// list files that a test did not save, so most checks pick out the test's own names.
class ContentManagerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    for (const char* kind : {"Filters", "Connections", "Styles"})
      fs::create_directories(home.path() / kind);
    // The single = is meant: each line assigns the preference and the assertion tests what the
    // assignment yields. The folders are created first, so the preferences name places that exist.
    ASSERT_TRUE(Common::Preferences::strFiltersFolder =
                    (home.path() / "Filters").wstring().c_str());
    ASSERT_TRUE(Common::Preferences::strConnectionsFolder =
                    (home.path() / "Connections").wstring().c_str());
    ASSERT_TRUE(Common::Preferences::strStylesFolder = (home.path() / "Styles").wstring().c_str());
  }
  // The callback sits in the shared parts and outlives a test, while the one set by the editors'
  // test refers to that test's locals. Clearing it here keeps it from being called later and
  // leaves the next test without editors.
  void TearDown() override { Refloom::OZApplicationParts::shared().newContentFileDocument = {}; }

  // A file of the kind saved in the user's folder through the engine, with a category.
  template <class Service>
  fs::path save(Service* service, const wchar_t* name, const char* folder, const wchar_t* ext,
                const wchar_t* category = L"", const wchar_t* comments = L"") {
    // Creates the content in memory, sets what was given and writes it under the name plus the
    // extension. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    Ovalith::CBasePtr<Refloom::IFilter> made;
    EXPECT_EQ(service->CreateNew(name, made.Out()), 0);
    // An empty text leaves the parameter unset. A single space is not empty, so it is stored, and
    // that is how a test gets a file with a blank category.
    if (*category) (void)made->SetParam(2, 0, category);
    if (*comments) (void)made->SetParam(6, 0, comments);
    const fs::path file = home.path() / folder / (std::wstring(name) + ext);
    EXPECT_EQ(service->SaveFile(made.get(), file.wstring().c_str(), true), 0);
    return file;
  }
  fs::path saveFilter(const wchar_t* name, const wchar_t* category = L"",
                      const wchar_t* comments = L"") {
    return save(GetFilterService(), name, "Filters", L".ozf", category, comments);
  }

  // Shows the window and then fetches the controller the factory keeps for filters. Calling it
  // again shows the same controller, so a test may use it both to open and to reopen.
  ContentManagerConntroller& filterManager() {
    ContentManagerFactory::shared().showFilterManager(nullptr);
    ContentManagerConntroller* manager =
        ContentManagerFactory::shared().manager(ContentDataMode::kFilters);
    EXPECT_TRUE(manager);
    return *manager;
  }

  // Reads the rows from the data source, so the result reflects the current sort and the current
  // narrowing, not the files on disk.
  static std::vector<std::string> shown(ContentManagerConntroller& m) {
    std::vector<std::string> names;
    for (long row = 0; row < m.dataSource().count(); ++row)
      names.push_back(pf::wideToUtf8Replacing(m.dataSource().entryAtIndex(row)));
    return names;
  }
  // Of the names shown, those of this test's own files, in the order shown.
  static std::vector<std::string> ours(ContentManagerConntroller& m,
                                       const std::vector<std::string>& mine) {
    std::vector<std::string> names;
    // Walks the list and not the names asked for, so the result keeps the list's order and can be
    // compared directly to check a sort.
    for (const std::string& n : shown(m))
      if (std::find(mine.begin(), mine.end(), n) != mine.end()) names.push_back(n);
    return names;
  }
  static pf::TableColumn& column(ContentManagerConntroller& m, const char* id) {
    for (const auto& c : m.contentTableView()->tableColumns())
      if (c->identifier() == id) return *c;
    // A reference cannot say "not found", so an unknown identifier throws, which ends the test as
    // a failure.
    throw std::runtime_error(std::string("no column ") + id);
  }
  static void select(ContentManagerConntroller& m, const std::vector<std::wstring>& names) {
    m.selectItems(names);
  }
  static std::wstring selectedName(ContentManagerConntroller& m) {
    return m.dataSource().entryAtIndex(m.contentTableView()->selectedRow());
  }
  // A key pressed at a time (seconds): a pause of more than half a second starts a new
  // type-to-select prefix.
  static void press(pf::TableView& table, std::uint16_t code, const std::u16string& chars,
                    double at = 0) {
    // The event's time is set by hand, so a test can stay within the typing pause or exceed it
    // without waiting.
    pf::Event e = pf::Event::keyDown(code, chars);
    e.timestamp = at;
    table.keyDown(e);
  }
  // The context menu's item of an action, validated as the menu validates it when it opens.
  static pf::MenuItem& menuItem(ContentManagerConntroller& m, const char* action) {
    pf::Menu& menu = *m.contextMenu();
    // The item is looked up by target as well as action, so one that points at another object does
    // not count.
    const long at = menu.indexOfItemWithTarget_andAction(&m, pf::Selector(action));
    if (at < 0) throw std::runtime_error(std::string("no item ") + action);
    pf::MenuItem& item = *menu.itemAtIndex(at);
    // Validation is run on each call because an item's state and title follow the selection and
    // the panel. Call this again after a change instead of keeping the item it returned.
    item.setEnabled(m.validateMenuItem(item));
    return item;
  }

  // Members are destroyed in reverse order, so the home declared first is still there while the
  // runtime and the agent go away.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
};

// One manager is taken through sorting, the find pop-up and the Show and Hide items in turn, so
// each step starts from the sort, selection and favourites the step before left.
TEST_F(ContentManagerWindowTest, HeadersSortKeepingTheSelectionAndTheFindsNarrowByCategory) {
  saveFilter(L"Beta Survey", L"Zoology");
  saveFilter(L"alpha Survey", L"Botany");
  saveFilter(L"Gamma Survey", L" ");
  const std::vector<std::string> mine = {"alpha Survey", "Beta Survey", "Gamma Survey"};
  ContentManagerConntroller& m = filterManager();
  pf::TableView& table = *m.contentTableView();
  EXPECT_EQ(ours(m, mine), mine) << "by name, case ignored";
  select(m, {L"Beta Survey"});
  // The list opens ascending by name, so the first click on that same column turns it round and
  // the next click turns it back.
  m.tableView_didClickTableColumn(table, column(m, "1"));
  EXPECT_EQ(ours(m, mine),
            (std::vector<std::string>{"Gamma Survey", "Beta Survey", "alpha Survey"}));
  EXPECT_EQ(selectedName(m), L"Beta Survey") << "the same file stays selected";
  m.tableView_didClickTableColumn(table, column(m, "1"));
  EXPECT_EQ(ours(m, mine), mine);
  // Another column sorts ascending whatever the last one's direction was.
  m.tableView_didClickTableColumn(table, column(m, "1"));
  // The name column has just been left descending by its third click. Ascending order here
  // therefore comes from changing the column and is not carried over.
  m.tableView_didClickTableColumn(table, column(m, "2"));
  EXPECT_TRUE(m.dataSource().lastSortAscending());
  EXPECT_EQ(ours(m, mine),
            (std::vector<std::string>{"Gamma Survey", "alpha Survey", "Beta Survey"}))
      << "the blank category first, then Botany, then Zoology";
  EXPECT_EQ(selectedName(m), L"Beta Survey");
  // The favourites' column: the others first, then the favourites first.
  m.dataSource().toggleFavorite(m.dataSource().indexFromName(L"Gamma Survey"));
  m.tableView_didClickTableColumn(table, column(m, "0"));
  // Gamma Survey is the one favourite, so its place can be checked against the whole list, the
  // engine's other files included.
  EXPECT_EQ(shown(m).back(), "Gamma Survey");
  m.tableView_didClickTableColumn(table, column(m, "0"));
  EXPECT_EQ(shown(m).front(), "Gamma Survey");

  // The find pop-up: its title, Show All, Show Favorites, then the categories in order and
  // no blank one.
  pf::PopUpButton& find = *m.findPopup();
  std::vector<std::string> titles;
  for (long i = 0; i < find.numberOfItems(); ++i)
    titles.push_back(find.itemTitleAtIndex(i).displayUtf8());
  // Five is the least there can be: the three fixed entries plus Botany and Zoology from the files
  // saved above.
  ASSERT_GE(titles.size(), 5u);
  EXPECT_EQ(titles[0], "Find Filters");
  EXPECT_EQ(titles[1], "Show All");
  EXPECT_EQ(titles[2], "Show Favorites");
  EXPECT_TRUE(std::is_sorted(titles.begin() + 3, titles.end()));
  // Gamma Survey's category is a single space, and it must not turn up as an entry that looks
  // empty.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), " "), 0);
  // Choosing the item runs its action as a user's pick does. Beta Survey, selected until now, is
  // not in Botany, so the selection moves to the file that is left.
  find.chooseItemAtIndex(find.indexOfItemWithTitle(pf::String(u"Botany")));
  EXPECT_EQ(ours(m, mine), (std::vector<std::string>{"alpha Survey"}));
  EXPECT_EQ(selectedName(m), L"alpha Survey");
  // Positions 1 and 2 are Show All and Show Favorites, as the titles above established; position 0
  // is the pop-up's own title.
  find.chooseItemAtIndex(2);
  EXPECT_EQ(shown(m), (std::vector<std::string>{"Gamma Survey"}));
  find.chooseItemAtIndex(1);
  EXPECT_EQ(ours(m, mine).size(), 3u);
  // The first number is the rows now shown and the second the files the manager knows, so both are
  // the same after Show All.
  EXPECT_EQ(m.statusLine()->stringValue().displayUtf8(),
            "Showing " + std::to_string(m.dataSource().count()) + " of " +
                std::to_string(m.dataSource().countContentFiles()) + " import filters");

  // Show Selected and Hide Selected narrow the list to the rows chosen, or without them.
  select(m, {L"alpha Survey", L"Beta Survey"});
  menuItem(m, "OnShowSelectedItems:").performChosen();
  std::vector<std::string> kept = shown(m);
  // This sort compares character codes, so the capital B of Beta comes before the small a of
  // alpha, unlike in the manager's own order.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"Beta Survey", "alpha Survey"}));
  EXPECT_EQ(m.dataSource().count(), 2);
  select(m, {L"alpha Survey"});
  // Hiding works on the narrowed list: of the two rows shown, alpha Survey goes and Beta Survey
  // alone remains. The files hidden earlier do not come back.
  menuItem(m, "OnHideSelectedItems:").performChosen();
  EXPECT_EQ(shown(m), (std::vector<std::string>{"Beta Survey"}));
  menuItem(m, "OnShowAllItems:").performChosen();
  EXPECT_EQ(ours(m, mine).size(), 3u);
  EXPECT_FALSE(menuItem(m, "OnShowSelectedItems:").isEnabled()) << "nothing selected now";
}

TEST_F(ContentManagerWindowTest, TypingSelectsInTheSortColumnAndRowsShowTheirFilesAsToolTips) {
  saveFilter(L"Quay Records", L"Maritime");
  const fs::path gone = saveFilter(L"Quarry Logs", L"Mining");
  ContentManagerConntroller& m = filterManager();
  pf::TableView& table = *m.contentTableView();
  (void)table.window()->makeFirstResponder(&table);
  // All four keys carry time 0 and so build one prefix. After "qua" both Quarry Logs and Quay
  // Records still fit; the "y" decides.
  press(table, 0, u"q");
  press(table, 0, u"u");
  press(table, 0, u"a");
  press(table, 0, u"y");
  EXPECT_EQ(selectedName(m), L"Quay Records");
  // Sorted by category, typing matches the categories and not the names.
  m.tableView_didClickTableColumn(table, column(m, "2"));
  // Second 5 is well past the pause after the keys at 0, so "m" begins a new prefix, and "i" at
  // 5.2 still joins it. "m" alone fits Maritime as well, while "mi" leaves Mining, the category of
  // Quarry Logs.
  press(table, 0, u"m", 5);
  press(table, 0, u"i", 5.2);
  EXPECT_EQ(selectedName(m), L"Quarry Logs");
  // While the categories are sorted, the name column offers no text to match, which is how typing
  // is kept to the sort column.
  EXPECT_FALSE(m.tableView_typeSelectStringForTableColumn_row(table, column(m, "1"), 0));

  const long row = m.dataSource().indexFromName(L"Quay Records");
  // The tip is found by position, so the test takes the cell's frame and asks three points inside
  // its corner. The row is looked up by name because the sort has changed.
  pf::Rect cell = table.frameOfCellAtColumn_row(1, row);
  const std::u16string* tip = table.toolTipAtPoint(pf::Point{cell.minX() + 3, cell.minY() + 3});
  ASSERT_TRUE(tip);
  EXPECT_EQ(pf::String(*tip).displayUtf8(),
            (home.path() / "Filters" / "Quay Records.ozf").string());
  // A file the engine no longer finds has no tool tip.
  fs::remove(gone);
  cell = table.frameOfCellAtColumn_row(1, m.dataSource().indexFromName(L"Quarry Logs"));
  EXPECT_FALSE(table.toolTipAtPoint(pf::Point{cell.minX() + 3, cell.minY() + 3}));
}

// The manager's deletion is followed through Cancel, OK and a refusal by the disk, and then the
// picker is shown to refuse the same key.
TEST_F(ContentManagerWindowTest, DeleteAsksFirstSwitchesAFavouriteOffAndKeepsWhatCannotGo) {
  const fs::path first = saveFilter(L"Old Catalogue");
  const fs::path second = saveFilter(L"Older Catalogue");
  const fs::path third = saveFilter(L"Oldest Catalogue");
  ContentManagerConntroller& m = filterManager();
  m.dataSource().toggleFavorite(m.dataSource().indexFromName(L"Older Catalogue"));
  // The stored favourite carries the extension, while the data source is asked by the bare name.
  // The exact list also shows that no other favourite was there before.
  ASSERT_EQ(Refloom::ApplicationUserDefaults().stringArrayForKey("favoriteFilters"),
            (std::vector<std::string>{"Older Catalogue.ozf"}));
  pf::TableView& table = *m.contentTableView();
  select(m, {L"Old Catalogue", L"Older Catalogue"});
  agent.expect(Ask::alert().message("Are you sure you want to delete the 2 selected items?"))
      .click("Cancel");
  // Two key events count as Delete: code 51 with U+007F here, and code 117 with U+F728 further
  // down. Both lead to the same question.
  press(table, 51, u"\x7F");
  EXPECT_TRUE(fs::exists(first) && fs::exists(second));
  agent.expect(Ask::alert().message("Are you sure you want to delete the 2 selected items?"))
      .click("OK");
  press(table, 117, u"\uF728");
  EXPECT_FALSE(fs::exists(first) || fs::exists(second));
  // An index of -1 means that the name is no longer listed.
  EXPECT_EQ(m.dataSource().indexFromName(L"Older Catalogue"), -1);
  EXPECT_EQ(Refloom::ApplicationUserDefaults().stringArrayForKey("favoriteFilters"),
            (std::vector<std::string>{}))
      << "the owner heard of the favourite's removal";
  EXPECT_EQ(table.numberOfSelectedRows(), 0);

  // One file: its name in the question. A file the disk refuses stays listed after the
  // error, which names it.
  fs::remove(third);
  // A folder with something in it now stands where the file was, so deleting that path as a file
  // fails. The row is still listed from before, so it can be selected.
  fs::create_directories(third / "in the way");
  select(m, {L"Oldest Catalogue"});
  agent.expect(Ask::alert().message("Are you sure you want to delete \"Oldest Catalogue\"?"))
      .click("OK");
  // Two alerts come one after the other, the question and then the error, so both answers must be
  // queued before the item is chosen.
  agent.expect(Ask::alert().message("The file \"Oldest Catalogue\" could not be deleted."))
      .click("OK");
  ASSERT_TRUE(menuItem(m, "delete:").isEnabled());
  EXPECT_EQ(menuItem(m, "delete:").title().displayUtf8(), "Delete Filter");
  menuItem(m, "delete:").performChosen();
  EXPECT_GE(m.dataSource().indexFromName(L"Oldest Catalogue"), 0);
  EXPECT_EQ(agent.pending(), 0u);

  // A picker deletes nothing: its keys only type.
  agent.expect(Ask::modalWindow(ContentManagerConntroller::kNibName))
      .during([] {
        // This runs while the picker is up as the modal window. The picker is reached through the
        // application because it is not the manager held in m.
        auto* picker = dynamic_cast<ContentManagerConntroller*>(
            pf::Application::shared().modalWindow()->windowController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->contentTableView()->numberOfColumns(), 2) << "no mark column";
        EXPECT_TRUE(picker->getMoreButton()->isHidden());
        picker->selectItems({L"Oldest Catalogue"});
        // No alert is expected while the picker is open, so this key must not lead to a question.
        press(*picker->contentTableView(), 51, u"\x7F");
        // Validation goes by the item's action, so an item made on the spot serves to ask whether
        // delete: is allowed.
        EXPECT_FALSE(picker->validateMenuItem(
            *pf::make<pf::MenuItem>(pf::String(u"Delete"), pf::Selector("delete:"))));
      })
      .click("Cancel");
  ContentManagerFactory::shared().showFilterPicker(nullptr);
  EXPECT_EQ(agent.pending(), 0u);
}

TEST_F(ContentManagerWindowTest, EditOpensAtMostTenAndNewAndEditWaitForTheEditorsModule) {
  // Twelve files are two more than Edit will open. Numbering them from 10 to 21 keeps every name
  // at two digits, so the order by name is also the order by number.
  for (int i = 0; i < 12; ++i)
    save(GetConnectionService(), (L"Harbour " + std::to_wstring(10 + i)).c_str(), "Connections",
         L".ozz");
  ContentManagerFactory::shared().showConnectionManager(nullptr);
  ContentManagerConntroller& m =
      *ContentManagerFactory::shared().manager(ContentDataMode::kConnections);
  std::vector<std::wstring> all;
  for (int i = 0; i < 12; ++i)
    all.push_back(L"Harbour " + std::to_wstring(10 + i));
  select(m, all);
  // No editor yet: Edit and New stay disabled, and the double click does nothing.
  EXPECT_FALSE(m.editButton()->isEnabled());
  EXPECT_FALSE(menuItem(m, "OnNewItem:").isEnabled());
  EXPECT_FALSE(menuItem(m, "OnEditOrChose:").isEnabled());
  std::vector<std::string> edited;
  // Edit announces each file with a notification of its own whose object is the name, so the list
  // collected here shows both how many were opened and in what order.
  pf::Ref<pf::NotificationObservation> watch = pf::NotificationCenter::defaultCenter().observe(
      "EditSelectedConnection", pf::Value(),
      [&](const pf::Notification& n) { edited.push_back(n.object().stringValue()); });
  // A click on the disabled button must post nothing, which the empty list confirms.
  m.editButton()->performClick(nullptr);
  EXPECT_TRUE(edited.empty());

  std::vector<int> made;
  // Setting this callback is what makes the editors count as present. It refers to a local of this
  // test, so TearDown has to clear it.
  Refloom::OZApplicationParts::shared().newContentFileDocument = [&](int mode) {
    made.push_back(mode);
  };
  // The Edit button takes its state when the selection changes, not when the callback is set, so
  // the handler is called by hand. The menu's items need no such call, since menuItem validates
  // them each time.
  m.OnSelChanged(nullptr);
  ASSERT_TRUE(m.editButton()->isEnabled());
  EXPECT_EQ(menuItem(m, "OnNewItem:").title().displayUtf8(), "New Connection");
  ASSERT_TRUE(menuItem(m, "OnNewItem:").isEnabled());
  menuItem(m, "OnNewItem:").performChosen();
  EXPECT_EQ(made, (std::vector<int>{0}));
  m.editButton()->performClick(nullptr);
  // Of the twelve selected, the first ten in list order are announced, Harbour 10 to Harbour 19;
  // Harbour 20 and 21 are left out.
  ASSERT_EQ(edited.size(), 10u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(edited[std::size_t(i)], "Harbour " + std::to_string(10 + i));
}

TEST_F(ContentManagerWindowTest, APickerChoosesByDoubleClickOrReturnAndCancelPostsNothingChosen) {
  saveFilter(L"Estuary Notes");
  // Each closing of the picker adds one value here, the name chosen or a null value for Cancel, so
  // the size counts the announcements.
  std::vector<pf::Value> chosen;
  pf::Ref<pf::NotificationObservation> watch = pf::NotificationCenter::defaultCenter().observe(
      "FilterSelectionChanged", pf::Value(),
      [&](const pf::Notification& n) { chosen.push_back(n.object()); });
  // Queues the picker's question, with the gesture to run while it is open, and then shows it. The
  // gesture has to close the picker itself, because no button is scripted for it.
  const auto pickWith = [&](std::function<void(ContentManagerConntroller&)> gesture) {
    agent.expect(Ask::modalWindow(ContentManagerConntroller::kNibName).title("Choose a Filter"))
        .during([gesture] {
          auto* picker = dynamic_cast<ContentManagerConntroller*>(
              pf::Application::shared().modalWindow()->windowController());
          ASSERT_TRUE(picker);
          gesture(*picker);
        });
    ContentManagerFactory::shared().showFilterPicker(nullptr);
  };
  // A double click on the row.
  pickWith([](ContentManagerConntroller& p) {
    pf::TableView& table = *p.contentTableView();
    const pf::Rect row = table.rectOfRow(p.dataSource().indexFromName(L"Estuary Notes"));
    // Mouse events carry window coordinates, and a null view as the target of the conversion
    // stands for the window. The point lies 40 across and 4 down from the row's corner, well
    // inside it.
    const pf::Point at = table.convertPointTo({row.minX() + 40, row.minY() + 4}, nullptr);
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = at.x;
    e.y = at.y;
    // A double click arrives as two presses, the first with a count of 1 and the second with 2, so
    // both are sent.
    e.clickCount = 1;
    table.mouseDown(e);
    e.clickCount = 2;
    table.mouseDown(e);
  });
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].stringValue(), "Estuary Notes");
  EXPECT_EQ(FilterDocumentFactory::shared().getFavorites(),
            (std::vector<pf::String>{pf::String(u"Estuary Notes")}))
      << "a filter chosen in the picker is a favourite";
  // Return in the list goes on to the window's default button, Choose.
  pickWith([](ContentManagerConntroller& p) {
    p.selectItems({L"Estuary Notes"});
    pf::TableView& table = *p.contentTableView();
    (void)table.window()->makeFirstResponder(&table);
    // This line only asks the delegate, whose false means that the list leaves Return alone. The
    // event sent to the window on the next line is what presses Choose.
    EXPECT_FALSE(p.tableView_shouldHandleKeyDown(table, pf::Event::keyDown(36, u"\r")).value());
    table.window()->sendEvent(pf::Event::keyDown(36, u"\r"));
  });
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[1].stringValue(), "Estuary Notes");
  pickWith([](ContentManagerConntroller& p) { p.OnCancelButton(nullptr); });
  ASSERT_EQ(chosen.size(), 3u);
  // Cancel is announced too, with a null object, so a listener must test for null before it reads
  // a name.
  EXPECT_TRUE(chosen[2].isNull());
}

TEST_F(ContentManagerWindowTest, TheInformationPanelShowsTheSelectedFileAndItsItemSaysWhichWay) {
  saveFilter(L"Reef Survey", L"Marine", L"Reads the reef survey's exports.");
  ContentManagerConntroller& m = filterManager();
  EXPECT_FALSE(m.infoPanelOpen()) << "each showing starts closed";
  select(m, {L"Reef Survey"});
  // The fields are filled on selection even while the panel is shut, so opening it has nothing
  // left to load.
  EXPECT_EQ(m.fileNameField()->stringValue().displayUtf8(), "Reef Survey");
  EXPECT_EQ(m.categoryField()->stringValue().displayUtf8(), "Marine");
  EXPECT_EQ(m.commentsView()->string().displayUtf8(), "Reads the reef survey's exports.");
  // The dates are those of a file made moments ago, so their form is checked and not their value:
  // date, time and the UTC offset +0000, with nothing before or after.
  const std::regex date(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \+0000)");
  EXPECT_TRUE(std::regex_match(m.modifiedDateField()->stringValue().displayUtf8(), date))
      << m.modifiedDateField()->stringValue().displayUtf8();
  EXPECT_TRUE(std::regex_match(m.createdDateField()->stringValue().displayUtf8(), date));
  // The title names what choosing the item will do, so it reads More Info while the panel is
  // closed and Less Info while it is open.
  EXPECT_EQ(menuItem(m, "OnToggleInfo:").title().displayUtf8(), "More Info");
  m.lessMoreButton()->performClick(nullptr);
  EXPECT_TRUE(m.infoPanelOpen());
  EXPECT_EQ(menuItem(m, "OnToggleInfo:").title().displayUtf8(), "Less Info");
  // The button and the menu item switch the same state: what the button opened, the item closes.
  menuItem(m, "OnToggleInfo:").performChosen();
  EXPECT_FALSE(m.infoPanelOpen());
  m.contentTableView()->deselectAll();
  // Clearing the selection empties the fields even with the panel closed, so the last file's
  // details do not linger.
  EXPECT_TRUE(m.fileNameField()->stringValue().empty());
  EXPECT_TRUE(m.commentsView()->string().empty());
}

TEST_F(ContentManagerWindowTest, TheFrameIsKeptTheCloseItemNamesTheManagerAndGetMoreOpensThePage) {
  // A small main menu is built here because the manager finds the File menu's close item by its
  // tag. It must be in place before the window becomes key and renames the item.
  auto bar = pf::make<pf::Menu>();
  bar->addItemWithTitle(pf::String(u"Refloom"));
  auto file = pf::make<pf::Menu>(pf::String(u"File"));
  file->addItemWithTitle(pf::String(u"Close"), pf::Selector("performClose:"))
      ->setTag(Refloom::CoreWindow::kFileCloseItemTag);
  bar->addItemWithTitle(pf::String(u"File"))->setSubmenu(file);
  pf::Application::shared().setMainMenu(bar);
  ContentManagerConntroller& m = filterManager();
  pf::Window& w = *m.window();
  w.makeKeyAndOrderFront(nullptr);
  EXPECT_EQ(file->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag)->title().displayUtf8(),
            "Close Filter Manager");
  // The resignation is delivered by calling the handler directly, and it must give the close item
  // its plain title back.
  m.windowDidResignMain(pf::Notification(pf::Window::DidResignMainNotification, pf::Value()));
  EXPECT_EQ(file->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag)->title().displayUtf8(),
            "Close");

  const pf::Rect moved(120, 140, 640, 580);
  w.setFrame(moved);
  w.performClose(nullptr);
  // A different frame is set after the close, so the check further down can tell the frame kept at
  // closing from the last one the window had.
  w.setFrame(pf::Rect(0, 0, 600, 560));
  ContentManagerFactory::shared().showFilterManager(nullptr);
  EXPECT_EQ(&filterManager(), &m) << "one manager of a kind";
  // The frame comes back at the next new manager of the kind (a new user session).
  auto again = ContentManagerFactory::shared().showManager_controller_dataMode(
      nullptr, nullptr, ContentDataMode::kFilters);
  // A null controller asks the factory for a new manager, which must open at the frame the closed
  // one had.
  EXPECT_EQ(again->window()->frame(), moved);

  // The recorder has to exist before the click, so that the page is noted down here instead of
  // being opened.
  pf::test::RecordingWorkspace opened;
  m.getMoreButton()->performClick(nullptr);
  EXPECT_EQ(opened.openedURLs,
            (std::vector<std::string>{"https://www.refloom.com/downloads/filters"}));
}

// Each case puts the toolbar in a state where the field cannot be used, reveals it, and then
// searches to see the former state restored. The cases share one window, so each also puts back
// what it changed itself.
TEST_F(ContentManagerWindowTest, TheQuickSearchRevealsItsFieldAndPutsTheToolbarBackAfter) {
  saveFilter(L"Tide Gauge");
  ContentManagerConntroller& m = filterManager();
  pf::Window& w = *m.window();
  pf::Toolbar& bar = *m.toolbar();
  const auto reveal = [&] { menuItem(m, "searchHit:").performChosen(); };
  // Setting the text alone does not search; the click on the field is what runs its action.
  const auto search = [&](const char16_t* text) {
    m.searchField()->setStringValue(pf::String(text));
    m.searchField()->performClick(nullptr);
  };
  // Hidden: shown for the search, hidden again by the next search with text.
  bar.setVisible(false);
  reveal();
  EXPECT_TRUE(bar.isVisible());
  // Showing the toolbar is not enough: the field must also have the keyboard, so the user can type
  // at once.
  EXPECT_EQ(w.firstResponder(), m.searchField());
  search(u"tide");
  EXPECT_FALSE(bar.isVisible());
  // The whole list is compared here, so no other filter may match "tide". The case of the letters
  // plays no part.
  EXPECT_EQ(shown(m), (std::vector<std::string>{"Tide Gauge"}));
  EXPECT_EQ(selectedName(m), L"Tide Gauge");
  // Text only: icons and labels for the search, text only again after it.
  bar.setVisible(true);
  bar.setDisplayMode(pf::ToolbarDisplayMode::LabelOnly);
  // With labels only, the items appear as menu buttons. Finding one for the categories shows that
  // the toolbar has really changed over before the reveal.
  ASSERT_TRUE(m.toolbarView()->menuFormButton(ContentManagerConntroller::kCategoriesItem));
  reveal();
  EXPECT_EQ(bar.displayMode(), pf::ToolbarDisplayMode::IconAndLabel);
  search(u"gauge");
  EXPECT_EQ(bar.displayMode(), pf::ToolbarDisplayMode::LabelOnly);
  // Goes back to icons and labels, so the next case tests the width and not the display mode.
  bar.setDisplayMode(pf::ToolbarDisplayMode::IconAndLabel);
  // Too narrow for the field: the window widens 40 points at a time until it shows, and
  // the next search puts the frame back.
  const pf::Rect narrow(50, 50, 240, w.frame().height());
  w.setFrame(narrow);
  const std::vector<pf::Ref<pf::ToolbarItem>> visible = bar.visibleItems();
  // Checks the starting point: if the field already fitted at a width of 240, the reveal would
  // have nothing to widen and the checks below would prove nothing.
  ASSERT_FALSE(std::any_of(visible.begin(), visible.end(), [](const auto& i) {
    return i->itemIdentifier() == ContentManagerConntroller::kQuickSearchItem;
  })) << "the field needs more room than that";
  reveal();
  EXPECT_GT(w.frame().width(), narrow.width());
  // The growth must be a whole number of steps. From 240 a width of 320 is two steps of 40 and
  // leaves no remainder, while 330 would leave 10.
  EXPECT_EQ(std::fmod(w.frame().width() - narrow.width(), ContentManagerConntroller::kWidenStep),
            0);
  EXPECT_EQ(w.firstResponder(), m.searchField());
  // An empty search still ends the reveal: it puts the frame back, lists every file and returns
  // the pop-up to its title.
  search(u"");
  EXPECT_EQ(w.frame(), narrow);
  EXPECT_EQ(m.findPopup()->indexOfSelectedItem(), 0);
  EXPECT_EQ(m.dataSource().count(), m.dataSource().countContentFiles()) << "empty: all again";

  // A field wider than the screen can hold: the window grows to the screen and no further.
  pf::ToolbarItem& field = *bar.itemWithIdentifier(ContentManagerConntroller::kQuickSearchItem);
  const pf::Size least = field.minSize(), most = field.maxSize();
  // With both limits at 5000 the field cannot fit, so it is the screen that has to stop the
  // widening.
  field.setMinSize({5000, 22});
  field.setMaxSize({5000, 22});
  reveal();
  EXPECT_LE(w.frame().width(), pf::Screen::main().visibleFrame().width());
  // Together the two limits say that the window stops at the last whole step that fits. From 240
  // on a screen 1450 wide, thirty steps reach 1440 and one more would go over.
  EXPECT_GT(w.frame().width(),
            pf::Screen::main().visibleFrame().width() - ContentManagerConntroller::kWidenStep);
  search(u"");
  EXPECT_EQ(w.frame(), narrow);
  // The field's own limits come back before the toolbar is edited, so the last case does not
  // depend on the oversized field.
  field.setMinSize(least);
  field.setMaxSize(most);

  // The field taken out of the toolbar through its menu: the reveal does nothing, and the
  // toolbar keeps the choice for the next showing.
  pf::Ref<pf::Menu> menu = m.toolbarView()->menuForEvent(pf::Event());
  // The toolbar's menu holds each item's identifier as its represented object, so the entry is
  // found without relying on its title.
  const long at = menu->indexOfItemWithRepresentedObject(
      pf::Value(ContentManagerConntroller::kQuickSearchItem));
  ASSERT_GE(at, 0);
  menu->itemAtIndex(at)->performChosen();
  ASSERT_FALSE(bar.itemWithIdentifier(ContentManagerConntroller::kQuickSearchItem));
  (void)w.makeFirstResponder(m.contentTableView());
  // The toolbar is hidden and the list has the keyboard, so a reveal that wrongly went ahead would
  // show in one or the other.
  bar.setVisible(false);
  reveal();
  EXPECT_FALSE(bar.isVisible());
  EXPECT_EQ(w.firstResponder(), m.contentTableView());
  ContentManagerFactory::shared().showFilterManager(nullptr);
  // Showing the manager again must not bring the removed field back, while the categories' item
  // shows that the rest of the toolbar is still there.
  EXPECT_FALSE(m.toolbar()->itemWithIdentifier(ContentManagerConntroller::kQuickSearchItem));
  EXPECT_TRUE(m.toolbar()->itemWithIdentifier(ContentManagerConntroller::kCategoriesItem));
}

TEST_F(ContentManagerWindowTest, TheMainMenusQuickSearchDeleteAndPrintReachTheKeyManager) {
  // Both files share a category, so Marine must still be printed after one of them has been
  // deleted.
  saveFilter(L"Lagoon Index", L"Marine");
  saveFilter(L"Lagoon Atlas", L"Marine");
  ContentManagerConntroller& m = filterManager();
  pf::Window& w = *m.window();
  // The actions below are sent without a target, so the application looks for one from the key
  // window. The manager's window has to be key for them to reach it.
  w.makeKeyAndOrderFront(nullptr);
  pf::Application& app = pf::Application::shared();
  // Edit > Quick Search: the field takes the keyboard, while the manager is key.
  auto quick =
      pf::make<pf::MenuItem>(pf::String(u"Quick Search"), pf::Selector("gotToSearchField:"));
  // Checked before anything is sent: the search for a target must end at this controller,
  // otherwise the checks that follow would concern some other receiver.
  ASSERT_EQ(app.targetForAction(quick->action(), nullptr, quick.get()), &m);
  EXPECT_TRUE(m.validateMenuItem(*quick));
  ASSERT_TRUE(app.sendAction(quick->action(), nullptr, quick.get()));
  EXPECT_EQ(w.firstResponder(), m.searchField());
  // Edit > Delete deletes the selection after asking.
  select(m, {L"Lagoon Atlas"});
  agent.expect(Ask::alert().message("Are you sure you want to delete \"Lagoon Atlas\"?"))
      .click("OK");
  // Sent without a sender, so the manager must act on its selection and not on whatever item was
  // chosen.
  ASSERT_TRUE(app.sendAction(pf::Selector("delete:"), nullptr, nullptr));
  EXPECT_EQ(m.dataSource().indexFromName(L"Lagoon Atlas"), -1);
  // File > Print prints the list's names and categories.
  const fs::path printed = home.path() / "Filters.pdf";
  agent.expect(Ask::print()).choose(printed);
  ASSERT_TRUE(app.sendAction(pf::Selector("print:"), nullptr, nullptr));
  // The printed file is read back as text by the pdftotext tool, which must be installed; the "-"
  // sends its output to where runCommand can collect it.
  const std::string text =
      pf::test::runCommand("pdftotext " + pf::test::shellQuoted(printed.string()) + " -").output;
  EXPECT_NE(text.find("Filter Manager"), std::string::npos) << text;
  EXPECT_NE(text.find("Lagoon Index"), std::string::npos) << text;
  EXPECT_NE(text.find("Marine"), std::string::npos) << text;
  // The deleted file must be gone from the print, which shows that the current list is printed.
  EXPECT_EQ(text.find("Lagoon Atlas"), std::string::npos) << text;
  w.orderOut();
}

TEST_F(ContentManagerWindowTest, AFavouriteCopyIsMarkedAndASavedFileIsListed) {
  ContentManagerConntroller& m = filterManager();
  // Other files are listed as well, so the count is compared with its earlier value and not with a
  // fixed number.
  const long before = m.dataSource().countContentFiles();
  saveFilter(L"Copy of RIS");
  // The document carries nothing but the full path of the saved file, which is enough for both
  // notifications: the manager works out the name from it.
  auto document = pf::make<pf::Document>();
  document->setFileName(
      pf::String::fromWide((home.path() / "Filters" / "Copy of RIS.ozf").wstring()).value());
  pf::NotificationCenter::defaultCenter().post("ContentManagerDocumentDidSave",
                                               pf::Value(pf::Ref<pf::Object>(document)));
  // The file was written through the engine while the manager was already showing. After the
  // notification exactly one more file is counted.
  EXPECT_EQ(m.dataSource().countContentFiles(), before + 1);
  pf::NotificationCenter::defaultCenter().post("AddFavCopy",
                                               pf::Value(pf::Ref<pf::Object>(document)));
  EXPECT_TRUE(m.dataSource().isFavorite(L"Copy of RIS"));
  EXPECT_EQ(FilterDocumentFactory::shared().getFavorites(),
            (std::vector<pf::String>{pf::String(u"Copy of RIS")}));
  // The filter a library imports with is the current one, selected when the manager shows.
  pf::NotificationCenter::defaultCenter().post("UseSelectedFilter", pf::Value("Copy of RIS.ozf"));
  // The notification gives a file name with its extension, and the current item keeps the name
  // without it.
  EXPECT_EQ(FilterDocumentFactory::shared().currentItem().displayUtf8(), "Copy of RIS");
  ContentManagerFactory::shared().showFilterManager(nullptr);
  EXPECT_EQ(selectedName(m), L"Copy of RIS");
}

TEST_F(ContentManagerWindowTest, ThePreviewIsTheStyleOnOneInchMarginsInTheDisplayFont) {
  const std::wstring apa = Ovalith::StylePaths::ToWide(
      Ovalith::StylePaths::FromWide(Ovalith::StylePaths::BuiltInFolder()) / "APA 7th.ozs");
  std::optional<std::string> rtf = MakeStylePreview(apa);
  ASSERT_TRUE(rtf);
  // RTF measures in twips, 1440 to the inch, so each of the four margins is one inch.
  EXPECT_NE(rtf->find("\\margl1440\\margr1440\\margt1440\\margb1440"), std::string::npos) << *rtf;
  EXPECT_NE(rtf->find(pf::Font::userFontOfSize(0)->displayName()), std::string::npos) << *rtf;
  // RTF gives font sizes in half points: 24 here is 12 points, and the 14 set below must come out
  // as 28.
  EXPECT_NE(rtf->find("\\fs24"), std::string::npos);
  EXPECT_NE(rtf->find("Lindqvist, M., & Okafor, T. (2019)"), std::string::npos) << *rtf;
  // Both preferences are stored as text, the size included. The preview made next must pick them
  // up without anything being told of the change.
  ASSERT_TRUE(pf::UserDefaults::standard().setString("prefFontsDisplayFont", "Courier New").ok());
  ASSERT_TRUE(pf::UserDefaults::standard().setString("prefFontsDisplayFontSize", "14").ok());
  rtf = MakeStylePreview(apa);
  ASSERT_TRUE(rtf);
  EXPECT_NE(rtf->find("Courier New"), std::string::npos);
  EXPECT_NE(rtf->find("\\fs28"), std::string::npos);

  // The path goes into the request as XML text, in the first placeholder only.
  EXPECT_EQ(EscapeForPreviewRequest("Tom & Jerry's <\"best\">"),
            "Tom &amp; Jerry&apos;s &lt;&quot;best&quot;&gt;");
  // The first placeholder takes the escaped path and the second stays as it was. A template
  // without a placeholder comes back unchanged.
  EXPECT_EQ(FillPreviewTemplate("<s>%@</s><t>%@</t>", L"a&b"), "<s>a&amp;b</s><t>%@</t>");
  EXPECT_EQ(FillPreviewTemplate("<s/>", L"a"), "<s/>");
  // The folder's name holds an ampersand and an apostrophe, both of which matter in XML, so a
  // preview succeeds only if the path survives being put into the request.
  const fs::path odd = home.path() / "Tom & Jerry's" / "APA 7th.ozs";
  fs::create_directories(odd.parent_path());
  fs::copy_file(Ovalith::StylePaths::FromWide(apa), odd);
  EXPECT_TRUE(MakeStylePreview(odd.wstring()));
  // The references a library shows selected stand in for the samples.
  EXPECT_NE(MakePreviewRequest(apa, {"7:12"}).find("<cite key=\"7:12\"/>"), std::string::npos);
  // A key given replaces the samples instead of joining them, so no sample may be left in the
  // request.
  EXPECT_EQ(MakePreviewRequest(apa, {"7:12"}).find("sample:1"), std::string::npos);
  const fs::path library = home.path() / "Previewed.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(library));
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(library.c_str(), 0, db.Out()), 0);
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
  HVServices::IFormatServiceCallback::TextAttributes plain;
  (void)record->SetReferenceType(17);
  // Each text is written between its own BeginField and EndField. The three fields supply the
  // author, the year and the title that the preview will cite.
  for (const auto& [field, text] :
       {std::pair{4, L"Marsh, Petra"}, std::pair{41, L"2011"}, std::pair{3, L"Salt marsh birds"}}) {
    (void)record->BeginField(field);
    (void)record->AddFieldText(field, text, plain);
    (void)record->EndField(field);
  }
  Ovalith::CBasePtr<HVServices::IString> key;
  ASSERT_EQ(record->Save(0, key.Out()), 0);
  // The key is copied into a string of its own, which the callback then holds by value and so does
  // not depend on the engine's object.
  const std::string selectedKey = key->c_str();
  Refloom::OZApplicationParts::shared().previewReferenceKeys = [selectedKey] {
    return std::vector<std::string>{selectedKey};
  };
  rtf = MakeStylePreview(apa);
  // The callback is taken out before the result is checked, because a failed ASSERT leaves the
  // test at once and would otherwise leave it installed for the next one.
  Refloom::OZApplicationParts::shared().previewReferenceKeys = {};
  ASSERT_TRUE(rtf);
  // "Marsh, Petra" with the year 2011 appears as "Marsh, P. (2011)", so the text comes from the
  // record and has been through the style.
  EXPECT_NE(rtf->find("Marsh, P. (2011)"), std::string::npos) << *rtf;
  EXPECT_EQ(rtf->find("Lindqvist"), std::string::npos);
  // The record was made from this database, so it is let go before the database is closed.
  record.reset();
  (void)db->Close();

  // A style the engine cannot read: no preview, and the engine's error queued once.
  FailureReporter::shared().clearAllErrors();
  const fs::path broken = home.write("Styles/Broken.ozs", "no style at all");
  EXPECT_FALSE(MakeStylePreview(broken.wstring()));
  // The reporter is shared and was emptied just before, so the one error counted here belongs to
  // the broken style.
  EXPECT_EQ(FailureReporter::shared().reportedErrors().size(), 1u);
  FailureReporter::shared().clearAllErrors();
}

TEST_F(ContentManagerWindowTest, TheStylePanelShowsThePreviewOfTheSelectedStyleWhenToggled) {
  ContentManagerFactory::shared().showStyleManager(nullptr);
  ContentManagerConntroller& m = *ContentManagerFactory::shared().manager(ContentDataMode::kStyles);
  select(m, {L"Vancouver"});
  pf::Button& toggle = *m.styleInfoToggle();
  EXPECT_FALSE(toggle.isEnabled()) << "the panel is shut";
  // Vancouver is already selected at this point, so the empty text shows that formatting waits
  // until the preview can be seen.
  EXPECT_TRUE(m.stylePreviewText()->string().empty()) << "nothing formatted out of sight";
  m.lessMoreButton()->performClick(nullptr);
  ASSERT_TRUE(toggle.isEnabled());
  // Opening the panel only enables the toggle. It takes this click to switch the preview on and
  // have the style formatted.
  toggle.performClick(nullptr);
  EXPECT_EQ(toggle.state(), pf::OnState);
  const std::string shownText = m.stylePreviewText()->string().displayUtf8();
  // Vancouver writes the name without a comma, where APA below has "Lindqvist, M.", so the text
  // itself tells which style was used.
  EXPECT_NE(shownText.find("Lindqvist M"), std::string::npos) << shownText;
  // Another style selected: its own preview.
  select(m, {L"APA 7th"});
  EXPECT_NE(m.stylePreviewText()->string().displayUtf8().find("Lindqvist, M., & Okafor, T."),
            std::string::npos)
      << m.stylePreviewText()->string().displayUtf8();
  menuItem(m, "OnToggleInfo:").performChosen();
  // Closing the panel, here through the menu, disables the toggle again.
  EXPECT_FALSE(toggle.isEnabled());
}

TEST_F(ContentManagerWindowTest, TheOwnersFavouritesNameFilesInAnyFormAndANameSearchKeepsItsOrder) {
  saveFilter(L"Harbour Log", L"Maritime");
  saveFilter(L"harbour Atlas", L"Maritime");
  ContentManagerConntroller& m = filterManager();
  StyleTableDataSource& list = m.dataSource();
  // A file name with its extension, a full path, a bare name, and one naming no file.
  list.setFavorites(
      {{pf::String(u"Harbour Log.ozf"), pf::String()},
       {pf::String::fromWide((home.path() / "Filters" / "harbour Atlas.ozf").wstring()).value(),
        pf::String()},
       {pf::String(u"RIS"), pf::String()},
       {pf::String(u"Gone.ozf"), pf::String()}});
  // All three forms lead to the same kind of name: the folder and the extension fall away, so a
  // favourite is asked for by its bare name.
  for (const wchar_t* name : {L"Harbour Log", L"harbour Atlas", L"RIS"})
    EXPECT_TRUE(list.isFavorite(name)) << pf::wideToUtf8Replacing(name);
  // A favourite with no file behind it is not counted as one, although it was in the list handed
  // over.
  EXPECT_FALSE(list.isFavorite(L"Gone"));
  // Case ignored, in the order the files were gathered even while sorted by category; empty
  // text matches nothing.
  m.tableView_didClickTableColumn(*m.contentTableView(), column(m, "2"));
  list.refreshWithName(L"HARBOUR");
  // Harbour Log comes first because a name search keeps the gathered order and does not apply the
  // category sort chosen just before.
  EXPECT_EQ(shown(m), (std::vector<std::string>{"Harbour Log", "harbour Atlas"}))
      << "as the engine lists them; sorted, Atlas would come first";
  list.refreshWithName(L"");
  EXPECT_EQ(list.count(), 0);
  // Mark All on the narrowed list announces the whole set once; what is hidden keeps its mark.
  list.refreshWithName(L"log");
  int announced = 0;
  pf::Ref<pf::NotificationObservation> watch = pf::NotificationCenter::defaultCenter().observe(
      "UpdateFilterFavorites", pf::Value(), [&](const pf::Notification&) { ++announced; });
  // This clears the marks of the rows shown and posts one notification for them together. harbour
  // Atlas is out of sight and stays a favourite.
  m.OnUnmarkAllButton(nullptr);
  EXPECT_EQ(announced, 1);
  EXPECT_FALSE(list.isFavorite(L"Harbour Log"));
  EXPECT_TRUE(list.isFavorite(L"harbour Atlas"));
}

}  // namespace
