// The library window on a real display (the process's own Xvfb): what the screen shows and
// what a person's clicks, keys and menu choices do go through the same model the other
// tests drive.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/search/CGlobalSearchSettings.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

// The titles from the menu bar down to the item whose action is given, or empty.
std::vector<std::string> MenuPathOf(pf::Menu& menu, const std::string& action) {
  // Searches depth first, testing an item's own action before its submenu. The path is put
  // together on the way back out: the matching item returns just its title, and each menu above it
  // inserts its own title in front, so an item found one level down gives two entries, menu first.
  for (const auto& item : menu.items()) {
    if (item->action().text() == action) return {item->title().displayUtf8()};
    if (pf::Menu* sub = item->submenu()) {
      std::vector<std::string> below = MenuPathOf(*sub, action);
      if (!below.empty()) {
        below.insert(below.begin(), item->title().displayUtf8());
        return below;
      }
    }
  }
  // An empty path means not found, at this level or below; the recursion relies on that to move on
  // to the next item.
  return {};
}

// The first view of the window with that identifier.
pf::View* ViewNamed(pf::Window& window, const std::string& identifier) {
  // The visit carries on after a match, so the null test is what makes the first match win. The
  // pointer is borrowed from the window's view tree, and stays null when the window has no content
  // view.
  pf::View* found = nullptr;
  if (window.contentView())
    window.contentView()->visit([&](pf::View& v) {
      if (!found && v.identifier() == identifier) found = &v;
    });
  return found;
}

// The fixture of the tests below. The display, window, library, setup and home that they use come
// from the base class; this class only names the library file to open.
class LibraryWindowOnScreen : public apptest::OnScreenTest {
 protected:
  LibraryWindowOnScreen() : OnScreenTest("On Screen.ozk") {}
};

TEST_F(LibraryWindowOnScreen, TheWindowShowsItsListGroupsAndReferencePanel) {
  EXPECT_EQ(display->shownTitle(*window), window->title().displayUtf8());
  const auto shown = display->shownContentRect(*window);
  ASSERT_TRUE(shown);
  // Only the sizes are compared, since the model's frame includes the window's border and title
  // while the display reports the content area.
  const pf::Rect content = window->contentRectForFrameRect(window->frame());
  EXPECT_EQ(shown->size, content.size);
  EXPECT_FALSE(display->menuBarTitles(*window).empty());

  // Each pane is on the screen where the model puts it, inside the window.
  for (const char* pane : {"groupsPane", "referencePreview", "libraryListToolbar"}) {
    pf::View* view = ViewNamed(*window, pane);
    ASSERT_TRUE(view) << pane;
    EXPECT_FALSE(view->isHiddenOrHasHiddenAncestor()) << pane;
    EXPECT_FALSE(view->bounds().isEmpty()) << pane;
    const pf::Point centre = apptest::CentreInWindow(*view, view->bounds());
    // This asks only that a pixel can be read at the pane's centre. Its colour is not checked, so
    // a pane of another colour would still pass.
    EXPECT_TRUE(display->shownColorAt(*window, centre)) << pane;
  }
  // The list draws the selected first row in the selection's colour, and other rows not.
  pf::TableView* table = library->libraryRecordList()->table();
  ASSERT_TRUE(table);
  // Both samples are taken at the centre of their row, so that the selection is what sets them
  // apart. The test counts on the window opening with row 0 selected and at least two rows in the
  // list.
  const auto selected =
      display->shownColorAt(*window, apptest::CentreInWindow(*table, table->rectOfRow(0)));
  const auto plain =
      display->shownColorAt(*window, apptest::CentreInWindow(*table, table->rectOfRow(1)));
  // Both colours are optional and must be present before they are dereferenced below.
  ASSERT_TRUE(selected && plain);
  EXPECT_NE(*selected, *plain);

  const fs::path png = apptest::ScreenshotPath("library-window.png");
  ASSERT_TRUE(display->writeScreenshot(*window, png.string()));
  EXPECT_GT(fs::file_size(png), 1000u);
}

TEST_F(LibraryWindowOnScreen, TheSplitViewsDrawTheirDividersInTheDividingLineColour) {
  const pf::Color::Components c = OZColorExtensions::ozDividingLineColor()->components();
  // Turns a component from 0 to 1 into 0 to 255, rounding to the nearest: 0.5 gives 127.5 and so
  // 128.
  const auto byte = [](double v) { return std::uint32_t(std::lround(v * 255)); };
  // Packed as red, green, blue from the high byte down, the form shownColorAt returns. Components
  // 1, 0.5 and 0 become 0xFF8000.
  const std::uint32_t expected = byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
  // The groups pane beside the tabs, and the list beside the reference panel.
  for (const char* name : {"libraryLayout", "listDetail"}) {
    auto* split = dynamic_cast<pf::SplitView*>(ViewNamed(*window, name));
    ASSERT_TRUE(split) << name;
    ASSERT_TRUE(split->isVertical()) << name;
    // Half the thickness is added so that the sample lies inside the line rather than on its edge:
    // a divider at 200 that is 1 thick is read at 200.5.
    const double x = split->positionOfDividerAtIndex(0) + split->dividerThickness() / 2;
    const pf::Point middle{x, split->bounds().minY() + split->bounds().height() / 2};
    // The point is converted from the split view to window coordinates, which the display expects.
    // A missing pixel compares unequal to the expected colour, so it fails here without a check of
    // its own.
    EXPECT_EQ(display->shownColorAt(*window, split->convertPointTo(middle, nullptr)), expected)
        << name;
  }
  shot("library-window-dividers.png");
}

TEST_F(LibraryWindowOnScreen, ZoomAndFullScreenAreShownAtTheirFramesAndGiveTheFrameBack) {
  // Kept before anything changes, because both zoom and full screen must return to exactly this
  // frame.
  const pf::Rect before = window->frame();
  // Waits for the display to catch up with the model: the model's frame changes during the call,
  // while the size on the screen may follow later. The limit of 10 replaces the default wait.
  auto shownAs = [&](const pf::Rect& frame) {
    const pf::Size wanted = window->contentRectForFrameRect(frame).size;
    return display->runUntil(
        [&] {
          const auto shown = display->shownContentRect(*window);
          return shown && shown->size == wanted;
        },
        10);
  };
  // The list still draws its selected row apart from the others at each size.
  auto listShown = [&] {
    // The table and its row rectangles are asked for at each call, since the layout differs
    // between the normal, zoomed and full screen sizes and an old point could miss the row.
    pf::TableView* table = library->libraryRecordList()->table();
    const auto selected =
        display->shownColorAt(*window, apptest::CentreInWindow(*table, table->rectOfRow(0)));
    const auto plain =
        display->shownColorAt(*window, apptest::CentreInWindow(*table, table->rectOfRow(1)));
    return selected && plain && *selected != *plain;
  };

  // The same call zooms and restores: the first one enlarges the window, the second one below
  // brings the frame back.
  window->performZoom(nullptr);
  ASSERT_TRUE(window->isZoomed());
  EXPECT_GT(window->frame().width(), before.width());
  ASSERT_TRUE(shownAs(window->frame()));
  EXPECT_TRUE(listShown());
  const fs::path zoomed = apptest::ScreenshotPath("library-window-zoomed.png");
  ASSERT_TRUE(display->writeScreenshot(*window, zoomed.string()));
  window->performZoom(nullptr);
  // Only the model is checked at this point. The screen is compared with the original frame once,
  // at the end, after full screen has been left too.
  EXPECT_EQ(window->frame(), before);

  // A toggle like the zoom, so the two calls must stay paired for the frame to come back.
  window->toggleFullScreen(nullptr);
  ASSERT_TRUE(window->isFullScreen());
  ASSERT_TRUE(shownAs(window->frame()));
  EXPECT_TRUE(listShown());
  const fs::path full = apptest::ScreenshotPath("library-window-full-screen.png");
  ASSERT_TRUE(display->writeScreenshot(*window, full.string()));
  EXPECT_GT(fs::file_size(full), 1000u);
  window->toggleFullScreen(nullptr);
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->frame(), before);
  ASSERT_TRUE(shownAs(before));
}

TEST_F(LibraryWindowOnScreen, AClickOnARowSelectsItInTheModel) {
  pf::TableView* table = library->libraryRecordList()->table();
  ASSERT_TRUE(table);
  // Kept so that the click and the later colour sample hit the same spot.
  const pf::Point row1 = apptest::CentreInWindow(*table, table->rectOfRow(1));
  ASSERT_TRUE(display->click(*window, row1));
  // The click arrives as an event, so the selection is polled rather than read at once. The list
  // must be exactly {1}: a click that added row 1 to the selected row 0 would not pass.
  ASSERT_TRUE(display->runUntil([&] {
    return library->libraryRecordList()->selectedRows() == std::vector<std::int64_t>{1};
  }));
  // The screen follows: row 1 now has the selection's colour, row 0 no longer.
  const auto now1 = display->shownColorAt(*window, row1);
  const auto now0 =
      display->shownColorAt(*window, apptest::CentreInWindow(*table, table->rectOfRow(0)));
  ASSERT_TRUE(now1 && now0);
  EXPECT_NE(*now1, *now0);
}

TEST_F(LibraryWindowOnScreen, TypingInTheQuickSearchFiltersTheList) {
  auto* field = dynamic_cast<pf::TextField*>(ViewNamed(*window, "quickSearchField"));
  ASSERT_TRUE(field);
  ASSERT_FALSE(field->isHiddenOrHasHiddenAncestor());
  LibraryRecordList* list = library->libraryRecordList();
  const std::int64_t all = list->numberOfRows();
  // With a single row the later wait for one row would succeed without any search having run.
  ASSERT_GT(all, 1);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*field, field->bounds())));
  // Keys go to the first responder, so typing must wait until the click has given the field the
  // focus.
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == field; }));
  // Real key presses: the letters edit the field, Return searches.
  ASSERT_TRUE(display->type(*window, u"groundwater\r"));
  ASSERT_TRUE(display->runUntil([&] { return list->numberOfRows() == 1; }))
      << list->numberOfRows() << " rows, field: " << field->stringValue().displayUtf8();
  EXPECT_EQ(field->stringValue(), pf::String(u"groundwater"));
  EXPECT_TRUE(list->highlightSearchTerms());
  // The term is marked in the row's title: the term-highlight colour, a warm one where
  // the row and its text are grey, white or blue, is there.
  pf::TableView* table = list->table();
  ASSERT_TRUE(table);
  // Columns are identified by the field's number written as text, so the title column is looked up
  // rather than taken to be at a fixed place. It stays -1 when no column matches, which the
  // assertion after the loop catches.
  long titleColumn = -1;
  for (std::size_t c = 0; c < table->tableColumns().size(); ++c)
    if (table->tableColumns()[c]->identifier() == std::to_string(HVServices::Fields::kTitle))
      titleColumn = long(c);
  ASSERT_GE(titleColumn, 0);
  // The components are resolved for the appearance in effect, since a colour may differ between
  // appearances.
  const auto mark = OZColorExtensions::ozTermHighlight()->components(
      pf::Application::shared().effectiveAppearance());
  // Checks that the pixel test below can work at all: a difference of 0.3 is 76.5 on the scale of
  // 255, which leaves room above the threshold of 60.
  ASSERT_GT(mark.red - mark.blue, 0.3);
  // Row 0 is the one row left by the search, so its title is where the term has to be marked.
  const pf::Rect cell = table->frameOfCellAtColumn_row(titleColumn, 0);
  bool marked = false;
  // Only the matched word is marked and its place in the cell is not known, so the middle line of
  // the cell is sampled every 2 units until a warm pixel turns up.
  for (double x = cell.minX(); x < cell.maxX() && !marked; x += 2) {
    const auto c = display->shownColorAt(
        *window, table->convertPointTo(pf::Point{x, cell.minY() + cell.height() / 2}, nullptr));
    // Red minus blue separates the mark from its surroundings: a grey such as 0x808080 gives 0 and
    // a blue gives a negative number, while 0xFFE080 would give 255 - 128 = 127 and count as
    // marked.
    marked = c && int((*c >> 16) & 0xFF) - int(*c & 0xFF) > 60;
  }
  EXPECT_TRUE(marked) << "no term-highlight colour in the title cell";
  const fs::path png = apptest::ScreenshotPath("library-quick-search.png");
  ASSERT_TRUE(display->writeScreenshot(*window, png.string()));

  // Escape empties the field and ends the search: every reference is back.
  ASSERT_TRUE(display->type(*window, u"\x1b"));
  ASSERT_TRUE(display->runUntil([&] { return list->numberOfRows() == all; }));
  EXPECT_TRUE(field->stringValue().empty());
  EXPECT_FALSE(list->highlightSearchTerms());
}

TEST_F(LibraryWindowOnScreen, ThePlusButtonOpensATabWhoseMenuChoosesTabsAndClicksStillSelect) {
  LibraryTabsController& tabs = *library->tabsController();
  pf::Button& plus = *tabs.addTabButton();
  // Taken from the first tab before the new one opens, to compare with the list of the second.
  const std::int64_t rows = library->libraryRecordList()->numberOfRows();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(plus, plus.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return tabs.tabCount() == 2; }));
  // The new tab shows the list and a title, and so does the tab menu beside it.
  EXPECT_EQ(tabs.selectedTabIndex(), 1);
  // Asked for again after the tab changed, because the library hands out the list of the tab now
  // selected; the first tab's list is fetched the same way further down.
  LibraryRecordList& second = *library->libraryRecordList();
  EXPECT_EQ(second.numberOfRows(), rows);
  pf::PopUpButton& menu = *tabs.libraryTabsPopup();
  ASSERT_FALSE(menu.isHiddenOrHasHiddenAncestor());
  std::vector<std::string> titles;
  // Counting starts at 1 because item 0 does not stand for a tab: with two tabs the menu holds
  // three items, and items 1 and 2 carry the tab titles.
  for (long i = 1; i < menu.numberOfItems(); ++i)
    titles.push_back(menu.itemTitleAtIndex(i).displayUtf8());
  ASSERT_EQ(titles.size(), 2u);
  for (const std::string& title : titles)
    EXPECT_FALSE(title.empty() || title == "?") << ::testing::PrintToString(titles);

  // A click on the menu shows its items; choosing the first tab selects it.
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(menu, menu.bounds())));
  // Three titles are the leading item and the two tabs. Waiting for the full count makes sure the
  // menu is open before it is read and chosen from.
  ASSERT_TRUE(display->runUntil([&] { return display->contextMenuTitles().size() == 3; }))
      << ::testing::PrintToString(display->contextMenuTitles());
  EXPECT_EQ(display->contextMenuTitles()[1], titles[0]);
  ASSERT_TRUE(display->chooseContextMenuItem(display->contextMenuTitles()[1]));
  ASSERT_TRUE(display->runUntil([&] { return tabs.selectedTabIndex() == 0; }));

  // Clicks still reach the list: a row clicked is the selection.
  LibraryRecordList& first = *library->libraryRecordList();
  pf::TableView& table = *first.table();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(1))));
  ASSERT_TRUE(
      display->runUntil([&] { return first.selectedRows() == std::vector<std::int64_t>{1}; }));
}

TEST_F(LibraryWindowOnScreen, TypingWithoutReturnNarrowsTheListOnceTypingPauses) {
  auto* field = dynamic_cast<pf::TextField*>(ViewNamed(*window, "quickSearchField"));
  ASSERT_TRUE(field);
  LibraryRecordList* list = library->libraryRecordList();
  const std::int64_t all = list->numberOfRows();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*field, field->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == field; }));
  ASSERT_TRUE(display->type(*window, u"groundwater"));
  // No Return was sent, so the search can only come from the field itself while runUntil keeps the
  // events and timers going.
  ASSERT_TRUE(display->runUntil([&] { return list->numberOfRows() == 1; }))
      << list->numberOfRows() << " rows of " << all;
  EXPECT_TRUE(list->highlightSearchTerms());
}

TEST_F(LibraryWindowOnScreen, ATwoRowSearchBuiltInThePanelRunsAndIsSavedAndOpenedAgain) {
  auto* controller = dynamic_cast<OZLibraryWindowController*>(window->windowController());
  ASSERT_TRUE(controller && controller->layout() && controller->searchTable());
  controller->layout()->searchBarController()->advancedSearch();
  SearchTableController& panel = *controller->searchTable();
  // The grid is looked up anew at each poll, as it may not be in the window yet on the first one.
  // The rows are awaited too, since the next lines index into them.
  ASSERT_TRUE(display->runUntil([&] {
    pf::View* grid = ViewNamed(*window, SearchTableController::kIdentifier);
    return grid && !grid->isHiddenOrHasHiddenAncestor() && !panel.rows().empty();
  }));
  // The rows are on the screen: the field pop-up of the first row draws.
  pf::PopUpButton& firstField = *panel.rows()[0].fields;
  EXPECT_TRUE(
      display->shownColorAt(*window, apptest::CentreInWindow(firstField, firstField.bounds())));

  // Makes a choice without opening the pop-up: the item is selected and then the action is sent to
  // the target by hand, so that the panel hears of the new value.
  auto choose = [](pf::PopUpButton& popUp, const char16_t* title) {
    popUp.selectItemAtIndex(popUp.indexOfItemWithTitle(pf::String(title)));
    (void)popUp.sendAction(popUp.action(), popUp.target());
  };
  // The panel starts with three rows, so index 2 is the last one; removing it leaves rows 0 and 1
  // where they were.
  panel.rows()[2].remove->performClick();
  ASSERT_EQ(panel.rows().size(), 2u);
  choose(*panel.rows()[0].fields, u"Title");
  choose(*panel.rows()[1].fields, u"Title");
  // The second row's join says how it combines with the first. With Or, a title holding either
  // term is found.
  choose(*panel.rows()[1].joins, u"Or");
  // The terms are typed into the rows' fields with real keys.
  for (std::size_t r = 0; r < 2; ++r) {
    // Each term needs its own click and wait for the focus, or the letters of the second would
    // land in the first row's field.
    pf::TextField& term = *panel.rows()[r].term;
    ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(term, term.bounds())));
    ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == &term; }));
    ASSERT_TRUE(display->type(*window, r == 0 ? u"groundwater" : u"coastal"));
  }
  ASSERT_TRUE(display->runUntil([&] { return panel.searchButton()->isEnabled(); }));
  // The button can be enabled before the last letters have reached the search specification. The
  // second term is typed last, so once it is complete the first one is as well.
  ASSERT_TRUE(display->runUntil([&] {
    return panel.model().searchSpec().terms[1].value == L"coastal";
  })) << panel.rows()[1].term->stringValue().displayUtf8()
      << "|"
      << std::string(panel.model().searchSpec().terms[0].value.begin(),
                     panel.model().searchSpec().terms[0].value.end());
  LibraryRecordList* list = library->libraryRecordList();
  const std::int64_t all = list->numberOfRows();
  panel.searchButton()->performClick();
  // The number of hits is not fixed in advance; the search only has to leave out some rows, and
  // the count is kept to compare with the saved query's result.
  ASSERT_TRUE(display->runUntil([&] { return list->numberOfRows() < all; }));
  const std::int64_t found = list->numberOfRows();
  EXPECT_GE(found, 1);

  const fs::path saved = home.path() / "Shores.ozq";
  // Stands in for the file dialogs: both callbacks answer at once with the same path, so saving
  // and loading meet in one file and no dialog opens. They capture this test's locals by
  // reference, which is why the panels are set back to empty at the end.
  CGlobalSearchSettings::SetFilePanels(
      {[&](const std::wstring&, const fs::path&, const std::string&,
           std::function<void(const fs::path&)> done) { done(saved); },
       [&](const std::wstring&, const fs::path&, const std::string&,
           std::function<void(const fs::path&)> done) { done(saved); },
       nullptr});
  panel.saveQuery(nullptr);
  // Can be checked without waiting because the callback above calls done directly, within
  // saveQuery.
  ASSERT_TRUE(fs::exists(saved));
  // Clearing puts the panel back to three empty rows and the list back to all references, so the
  // two rows seen after loading must come from the file.
  panel.clearButton()->performClick();
  ASSERT_TRUE(display->runUntil([&] { return list->numberOfRows() == all; }));
  EXPECT_EQ(panel.rows().size(), 3u);
  panel.loadQuery(nullptr);
  ASSERT_EQ(panel.rows().size(), 2u);
  EXPECT_EQ(panel.rows()[0].term->stringValue(), pf::String(u"groundwater"));
  panel.searchButton()->performClick();
  // The same count as before the save shows that the terms and the Or between them came back from
  // the file.
  ASSERT_TRUE(display->runUntil([&] { return list->numberOfRows() == found; }));
  CGlobalSearchSettings::SetFilePanels({});
  const fs::path png = apptest::ScreenshotPath("library-search-panel.png");
  EXPECT_TRUE(display->writeScreenshot(*window, png.string()));
}

// Each frame paints again only what changed; what it leaves must be what painting the whole
// window would show. After each step, what the server shows is compared with the window
// painted again whole.
TEST_F(LibraryWindowOnScreen, EachFrameShowsWhatTheWholeWindowPaintedAgainWould) {
  // The assertions in this lambda only leave the lambda, so each call is wrapped in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well. A mere difference in pixels is not fatal,
  // and the later steps still run.
  auto sameAsWhole = [&](const std::string& step) {
    // The frames the step asked for are drawn; then nothing is left to draw, and a redraw
    // paints the whole window.
    display->processEvents();
    display->processEvents();
    // Must be read before the redraw, which replaces the pixels under test with the reference
    // picture.
    const std::vector<std::uint32_t> shown = display->shownPixels(*window);
    display->redraw(*window);
    const std::vector<std::uint32_t> whole = display->shownPixels(*window);
    ASSERT_FALSE(shown.empty()) << step;
    ASSERT_EQ(shown.size(), whole.size()) << step;
    const auto content = display->shownContentRect(*window);
    ASSERT_TRUE(content) << step;
    // The pixels lie row by row, so the width turns an index into a place: with a width of 800,
    // index 1605 is x 5, y 2.
    const long width = long(content->width());
    // Bounds of the differing area. Left starts too large and right too small so that the first
    // difference sets both; top is set once and bottom each time, which works because y never
    // decreases along the loop.
    long differ = 0, left = width, top = -1, right = -1, bottom = -1;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == whole[i]) continue;
      const long x = long(i) % width, y = long(i) / width;
      ++differ;
      left = std::min(left, x);
      right = std::max(right, x);
      if (top < 0) top = y;
      bottom = y;
    }
    EXPECT_EQ(differ, 0) << step << ": stale pixels from (" << left << ", " << top << ") to ("
                         << right << ", " << bottom << ")";
  };
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("shown"));

  // Letters typed in the quick search, each searched after its pause.
  auto* field = dynamic_cast<pf::TextField*>(ViewNamed(*window, "quickSearchField"));
  ASSERT_TRUE(field);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*field, field->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == field; }));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the field clicked"));
  LibraryRecordList* list = library->libraryRecordList();
  const std::int64_t all = list->numberOfRows();
  for (char16_t key : std::u16string(u"gro")) {
    ASSERT_TRUE(display->type(*window, std::u16string(1, key)));
    // Compared twice for each letter: now, with just the letter drawn, and again after a wait of
    // 0.4 in which the delayed search can change the list.
    ASSERT_NO_FATAL_FAILURE(sameAsWhole(std::string("typed ") + char(key)));
    (void)display->runUntil([] { return false; }, 0.4);
    ASSERT_NO_FATAL_FAILURE(sameAsWhole(std::string("searched after ") + char(key)));
  }
  ASSERT_TRUE(display->type(*window, u"\x1b"));
  ASSERT_TRUE(display->runUntil([&] { return list->numberOfRows() == all; }));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the search ended"));

  // The list scrolled and rows selected, by click and by key.
  pf::TableView* table = list->table();
  ASSERT_TRUE(table);
  const pf::Point inList = apptest::CentreInWindow(*table, table->rectOfRow(1));
  // Scrolled by 2 and then by -2, so both directions of moved content are compared and the list
  // ends where it began.
  ASSERT_TRUE(display->scroll(*window, inList, 2));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the list scrolled"));
  ASSERT_TRUE(display->scroll(*window, inList, -2));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the list scrolled back"));
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*table, table->rectOfRow(2))));
  ASSERT_TRUE(
      display->runUntil([&] { return list->selectedRows() == std::vector<std::int64_t>{2}; }));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a row clicked"));
  // Depends on the click before it: with row 2 selected, the key has to move the selection to row
  // 3.
  ASSERT_TRUE(display->pressKey(*window, 0xF701, 0));
  ASSERT_TRUE(
      display->runUntil([&] { return list->selectedRows() == std::vector<std::int64_t>{3}; }));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the next row by key"));

  // A pane hidden and shown again, and a divider moved.
  auto* split = dynamic_cast<pf::SplitView*>(ViewNamed(*window, "listDetail"));
  ASSERT_TRUE(split);
  ASSERT_GE(split->subviews().size(), 2u);
  // The second part of the split view is the reference panel; the list is the first.
  pf::View& pane = *split->subviews()[1];
  pane.setHidden(true);
  // Lays the parts out again so that the list takes up the freed space. Both the hidden panel's
  // area and the widened list then have to be painted.
  split->adjustSubviews();
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the reference panel hidden"));
  pane.setHidden(false);
  split->adjustSubviews();
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the reference panel shown"));
  // Moves the divider 80 towards the list, so one part shrinks while the other grows and the old
  // line has to disappear.
  split->setPositionOfDividerAtIndex(split->positionOfDividerAtIndex(0) - 80, 0);
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the divider moved"));

  // A label's value changed.
  pf::TextField* label = nullptr;
  window->contentView()->visit([&](pf::View& v) {
    auto* f = dynamic_cast<pf::TextField*>(&v);
    // Takes the first text field that is visible, not editable and wider than 40, so that the new
    // text makes a change that can be seen on the screen.
    if (!label && f && !f->isEditable() && !f->isHiddenOrHasHiddenAncestor() &&
        f->bounds().width() > 40)
      label = f;
  });
  ASSERT_TRUE(label);
  label->setStringValue(pf::String(u"Invented label text"));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a label changed"));

  // A sheet over the window, and the window again once it is gone.
  auto sheet = pf::make<pf::Window>(pf::Rect{0, 0, 320, 120});
  auto sheetContent = pf::make<pf::View>(pf::Rect{0, 0, 320, 120});
  sheetContent->addSubview(pf::make<pf::TextField>(pf::Rect{20, 40, 280, 24}));
  sheet->setContentView(sheetContent);
  window->beginSheet(*sheet);
  sheet->makeKeyAndOrderFront();
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(*sheet); }));
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("a sheet shown"));
  shot("library-window-partial-frames-sheet.png");
  // The sheet is ended first, then taken off the screen, and the window made key again, before the
  // wait for the sheet to disappear.
  window->endSheet(*sheet);
  sheet->orderOut(nullptr);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(display->runUntil([&] { return !display->isShown(*sheet); }));
  (void)display->runUntil([] { return false; }, 0.3);
  ASSERT_NO_FATAL_FAILURE(sameAsWhole("the sheet gone"));
  shot("library-window-partial-frames.png");
}

TEST_F(LibraryWindowOnScreen, AReferenceWindowShowsItsFieldNamesAndEditsWhereAPersonClicks) {
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "New Reference"}));
  ReferenceWindowController* editor = nullptr;
  // The new window is found by the type of its controller, again at each poll, because the menu
  // command may not have opened it yet. Being visible in the model is not enough: the display must
  // show it too.
  ASSERT_TRUE(display->runUntil([&] {
    for (pf::Window* w : pf::Application::shared().windows())
      if (auto* c = dynamic_cast<ReferenceWindowController*>(w->windowController()))
        if (w->isVisible()) editor = c;
    return editor && display->isShown(*editor->window());
  }));
  pf::Window& refWindow = *editor->window();
  OZRefItemTable& fields = *editor->masterView();
  // The table maps the field to a row and the row to its cell, so the test does not depend on
  // where the title stands among the fields.
  OZRefItemCell* titleRow = fields.cellAt(fields.RowIDforFieldID(HVServices::Fields::kTitle));
  ASSERT_TRUE(titleRow && titleRow->editor());
  ASSERT_EQ(titleRow->getTitle(), pf::String(u"Title"));
  // The row's field name is written where the row puts it: dark pixels in its first letters.
  const pf::Point label = titleRow->titleOrigin();
  bool written = false;
  // Looks through the first 20 units of the label, leaving out 2 at the top and bottom to keep
  // clear of the row's edges.
  for (double x = 0; x < 20 && !written; x += 1)
    for (double y = 2; y < titleRow->titleHeight() - 2 && !written; y += 1) {
      const auto c = display->shownColorAt(
          refWindow, titleRow->convertPointTo(pf::Point{label.x + x, label.y + y}, nullptr));
      // Dark means that all three channels are below 100: 0x202020 counts, while a pure blue
      // 0x0000FF does not.
      written = c && ((*c >> 16) & 0xFF) < 100 && ((*c >> 8) & 0xFF) < 100 && (*c & 0xFF) < 100;
    }
  EXPECT_TRUE(written) << "no field name drawn at the title row's label";

  // Typed text, then a click in the middle of it: what is typed next goes there.
  OZRefAutoCompleteText& title = *titleRow->editor();
  ASSERT_TRUE(display->click(refWindow, apptest::CentreInWindow(title, title.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return refWindow.firstResponder() == &title; }));
  ASSERT_TRUE(display->type(refWindow, u"Tidal inlets"));
  ASSERT_TRUE(display->runUntil([&] { return title.string() == pf::String(u"Tidal inlets"); }));
  pf::RenderHook* hook = pf::RenderHook::current();
  ASSERT_TRUE(hook);
  const std::optional<pf::Rect> gap = hook->insertionPointRect(title, 5);  // "Tidal| inlets"
  ASSERT_TRUE(gap);
  // The click goes 1 to the right of the gap's left edge and halfway down its height, close enough
  // to resolve to offset 5 and not to the next letter.
  ASSERT_TRUE(display->click(
      refWindow,
      title.convertPointTo(pf::Point{gap->minX() + 1, gap->minY() + gap->height() / 2}, nullptr)));
  ASSERT_TRUE(display->runUntil([&] {
    // A range of length 0 at 5 is a bare insertion point. Had the click selected text, the next
    // keys would replace it.
    return title.selectedRange() == pf::Range{5, 0};
  })) << title.selectedRange().location;
  // Inserted at 5, between "Tidal" and " inlets", the leading space keeps the words apart and
  // gives "Tidal river inlets".
  ASSERT_TRUE(display->type(refWindow, u" river"));
  ASSERT_TRUE(display->runUntil([&] {
    return title.string() == pf::String(u"Tidal river inlets");
  })) << title.string().displayUtf8();
  const fs::path png = apptest::ScreenshotPath("reference-window.png");
  EXPECT_TRUE(display->writeScreenshot(refWindow, png.string()));
  // Saved, so that closing asks nothing.
  ASSERT_TRUE(display->pressKey(refWindow, u's', pf::CommandKeyMask));
  // The record's identifier is empty until the reference is stored, so a value in it shows that
  // the save went through.
  ASSERT_TRUE(display->runUntil([&] { return !editor->recordID().empty(); }));
}

TEST_F(LibraryWindowOnScreen, AnAlertOfAMenuCommandIsADialogThatAClickAnswers) {
  // The item is found by its action, so the test holds whatever the menu titles are. At least two
  // titles are needed: a menu of the menu bar and an item in it.
  const std::vector<std::string> path =
      MenuPathOf(*setup.application->mainMenu(), "doRecoverLibrary:");
  ASSERT_GE(path.size(), 2u);
  std::string asked;
  // The dialog is answered from a timer because the menu command may not return while its alert is
  // open. Keeping the first text in asked also makes the click happen only once.
  auto clicker = pf::Timer::make(0.05, true, [&](pf::Timer&) {
    if (auto text = display->dialogText(); text && asked.empty()) {
      asked = *text;
      EXPECT_TRUE(display->clickDialogButton("Cancel"));
    }
  });
  // Added in the common modes so that it also fires while a modal dialog runs the loop.
  rt.mainRunLoop().addTimer(clicker, {pf::RunLoop::Common});
  ASSERT_TRUE(display->chooseMenuItem(*window, path));
  // Waits for both: the dialog was seen, and it is gone again after the click.
  ASSERT_TRUE(display->runUntil([&] { return !asked.empty() && !display->dialogText(); }));
  // Stopped before the last checks, as its callback refers to the local asked.
  clicker->invalidate();
  // Cancel ended the command: no open panel followed.
  display->processEvents();
  EXPECT_FALSE(display->dialogText());
  EXPECT_FALSE(asked.empty());
}

// The program shows its windows when a display is there, and runs headless as before when
// told so.
TEST(ProgramOnDisplay, ShowsItsWindowsOnADisplayAndNoneWhenHeadless) {
  // Cleared before ensure runs, so that the display is the one set up there and not one inherited
  // from the environment.
  pf::test::ScopedEnv displayName{"DISPLAY", nullptr};
  std::string why;
  if (!pf::qt::VirtualDisplay::ensure(&why)) GTEST_SKIP() << why;
  apptest::ScopedHome home;
  const std::string library = (home.path() / "Shown.ozk").string();
  // Made by a run of its own, so that the two runs below open the same finished library.
  auto made = programtest::RunProgram({programtest::kProgram, "--make-sample-library", library});
  ASSERT_EQ(made.status, 0) << made.out << made.err;

  // The flag makes the program end by itself; RunProgram needs that to return a status and the
  // output.
  auto shown = programtest::RunProgram({programtest::kProgram, "--quit-after-launch", library});
  EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
  // xcb is the name of Qt's platform plugin for X11, so this line tells that a real display was
  // used and not an offscreen one.
  EXPECT_TRUE(programtest::Contains(shown.out, "display: the windows are shown (xcb)"))
      << shown.out << shown.err;
  EXPECT_TRUE(programtest::Contains(shown.out, "window: ")) << shown.out;
  EXPECT_TRUE(programtest::Contains(shown.out, "Refloom quit")) << shown.out;

  // The display is still there for this run, so the missing display line is due to the flag alone.
  auto headless = programtest::RunProgram(
      {programtest::kProgram, "--headless", "--quit-after-launch", library});
  EXPECT_EQ(headless.status, 0) << headless.out << headless.err;
  EXPECT_FALSE(programtest::Contains(headless.out, "display:")) << headless.out;
  // The windows are still listed when headless: they exist in the model and are just not shown.
  EXPECT_TRUE(programtest::Contains(headless.out, "window: ")) << headless.out;
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
