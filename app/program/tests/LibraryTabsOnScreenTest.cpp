// The tabs of a library window on a real display (the process's own Xvfb), driven as a
// person drives them: a hidden tab shows the columns and the font chosen while it was
// hidden once its tab is clicked, and Open in New Tab gives a tab that goes on where the
// first one was (its order, selection, search, marks and panel). Each leaves a screenshot
// in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibrarySegmentControl.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZLibraryHeaderView.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/search/CSearchController.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"

namespace {

using F = HVServices::Fields;

class LibraryTabsOnScreen : public apptest::OnScreenTest {
 protected:
  LibraryTabsOnScreen() : OnScreenTest("Tabs On Screen.ozk") {}

  LibraryRecordList& list() { return *library->libraryRecordList(); }
  LibraryTabsController& tabs() { return *library->tabsController(); }
  OZLibraryWindowController& windowController() {
    return *dynamic_cast<OZLibraryWindowController*>(window->windowController());
  }

  static long columnOf(LibraryRecordList& l, HVServices::FieldID field) {
    const auto& columns = l.table()->tableColumns();
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (columns[c]->identifier() == std::to_string(field)) return static_cast<long>(c);
    return -1;
  }
  // A click on a column's header, with the right button for its menu.
  bool clickHeader(LibraryRecordList& l, HVServices::FieldID field, bool right) {
    const long column = columnOf(l, field);
    if (column < 0) return false;
    const pf::Rect r = l.table()->rectOfColumn(column);
    return display->click(
        *window, apptest::NearStartInWindow(*l.headerView(), pf::Rect(r.minX(), 0, r.width(), 16)),
        right);
  }
  bool clickTab(long index) {
    LibrarySegmentControl& header = *tabs().libraryTabsHeader();
    const pf::Rect segment = header.frameForSegment(index);
    // Right of the middle: the segment's close button sits at its left end.
    const pf::Point at{segment.minX() + segment.width() * 0.6,
                       segment.minY() + segment.height() / 2};
    return display->click(*window, header.convertPointTo(at, nullptr)) &&
           display->runUntil([&] { return tabs().selectedTabIndex() == index; });
  }
  bool clickPlus() {
    pf::Button& plus = *tabs().addTabButton();
    const long before = tabs().tabCount();
    return display->click(*window, apptest::CentreInWindow(plus, plus.bounds())) &&
           display->runUntil(
               [&] { return tabs().tabCount() == before + 1 && list().numberOfRows() > 1; });
  }
  bool clickRow(std::int64_t row, bool extend = false) {
    pf::TableView& table = *list().table();
    const pf::Point at = apptest::CentreInWindow(table, table.rectOfRow(row));
    return extend ? display->drag(*window, at, at, pf::CommandKeyMask)
                  : display->click(*window, at);
  }
  std::vector<std::string> shownIds(LibraryRecordList& l) {
    std::vector<std::string> ids;
    for (std::int64_t row = 0; row < l.numberOfRows(); ++row)
      ids.push_back(l.recordIDAtRow(row));
    return ids;
  }
};

TEST_F(LibraryTabsOnScreen, AHiddenTabTakesTheColumnsAndFontChosenMeanwhileWhenItsTabIsClicked) {
  LibraryRecordList& first = list();
  ASSERT_GE(columnOf(first, F::kYear), 0);
  const double rowHeight = first.table()->rowHeight();
  const double points = first.libraryFont()->pointSize();
  ASSERT_TRUE(clickPlus());
  LibraryRecordList& second = list();
  ASSERT_NE(&second, &first);

  // In the shown tab, the Year column goes from its header's menu.
  ASSERT_TRUE(clickHeader(second, F::kYear, true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  std::string year;
  for (const pf::Ref<pf::MenuItem>& item : second.headerMenu()->items())
    if (item->representedObject() == pf::Value(std::int64_t{F::kYear}))
      year = item->title().displayUtf8();
  ASSERT_FALSE(year.empty());
  ASSERT_TRUE(display->chooseContextMenuItem(year));
  ASSERT_TRUE(display->runUntil([&] { return columnOf(second, F::kYear) < 0; }));
  // A larger list font, as the preferences' Display Fonts page saves it.
  (void)pf::UserDefaults::standard().setInteger("prefLibraryDisplayFontSize.v20",
                                                static_cast<std::int64_t>(points) + 10);
  pf::NotificationCenter::defaultCenter().post(FontBroadcastingTV::kPrefsChange,
                                               pf::Value(std::int64_t{0x4}));
  ASSERT_EQ(second.libraryFont()->pointSize(), points + 10);
  // The hidden tab waits: nothing of it changed yet.
  EXPECT_GE(columnOf(first, F::kYear), 0);
  EXPECT_EQ(first.libraryFont()->pointSize(), points);

  // Its tab clicked, it shows both.
  ASSERT_TRUE(clickTab(0));
  EXPECT_TRUE(display->runUntil([&] { return columnOf(first, F::kYear) < 0; }));
  EXPECT_EQ(first.table()->numberOfColumns(), second.table()->numberOfColumns());
  EXPECT_EQ(first.libraryFont()->pointSize(), points + 10);
  EXPECT_GT(first.table()->rowHeight(), rowHeight);
  EXPECT_EQ(first.table()->rowHeight(), second.table()->rowHeight());
  EXPECT_EQ(first.tabInfo().prefsChangedFlags, 0u);
  // The search panel is the shown tab's own.
  ASSERT_TRUE(first.searchTableController());
  EXPECT_EQ(windowController().searchTable(), first.searchTableController());
  EXPECT_NE(first.searchTableController(), second.searchTableController());
  // The bar draws the shown tab apart from the other.
  LibrarySegmentControl& header = *tabs().libraryTabsHeader();
  display->redraw(*window);
  const auto shade = [&](long index) {
    const pf::Rect segment = header.frameForSegment(index);
    return display->shownColorAt(
        *window,
        header.convertPointTo(pf::Point{segment.minX() + 4, segment.minY() + segment.height() / 2},
                              nullptr));
  };
  ASSERT_TRUE(shade(0) && shade(1));
  EXPECT_NE(*shade(0), *shade(1));
  shot("tabs-hidden-tab-after-preferences.png");
}

TEST_F(LibraryTabsOnScreen, OpenInNewTabGoesOnWhereTheTabWas) {
  LibraryRecordList& first = list();
  // In the order of the titles.
  ASSERT_TRUE(clickHeader(first, F::kTitle, false));
  ASSERT_TRUE(display->runUntil([&] {
    return !first.table()
                ->tableColumns()[std::size_t(columnOf(first, F::kTitle))]
                ->indicatorImageName()
                .empty();
  }));
  // A search of the titles built in the search panel and run.
  windowController().layout()->searchBarController()->advancedSearch();
  SearchTableController& panel = *windowController().searchTable();
  ASSERT_TRUE(display->runUntil([&] {
    pf::View* grid = nullptr;
    window->contentView()->visit([&](pf::View& v) {
      if (v.identifier() == SearchTableController::kIdentifier) grid = &v;
    });
    return grid && !grid->isHiddenOrHasHiddenAncestor() && !panel.rows().empty();
  }));
  // One row, as the panel's "-" leaves it, so that it shows whole.
  while (panel.rows().size() > 1)
    panel.rows().back().remove->performClick();
  pf::PopUpButton& field = *panel.rows()[0].fields;
  field.selectItemAtIndex(field.indexOfItemWithTitle(pf::String(u"Title")));
  (void)field.sendAction(field.action(), field.target());
  pf::TextField& term = *panel.rows()[0].term;
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(term, term.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == &term; }));
  ASSERT_TRUE(display->type(*window, u"in"));
  ASSERT_TRUE(display->runUntil([&] { return panel.searchButton()->isEnabled(); }));
  const std::int64_t all = first.numberOfRows();
  pf::Button& search = *panel.searchButton();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(search, search.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return first.numberOfRows() < all; }));
  // Back in the simple search, a quick search marks its word in what the list shows.
  windowController().layout()->searchBarController()->simpleSearch_(nullptr);
  pf::View* quick = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    window->contentView()->visit([&](pf::View& v) {
      if (v.identifier() == "quickSearchField" && !v.isHiddenOrHasHiddenAncestor()) quick = &v;
    });
    return quick != nullptr;
  }));
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*quick, quick->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == quick; }));
  ASSERT_TRUE(display->type(*window, u"in"));
  ASSERT_TRUE(display->runUntil([&] { return first.highlightSearchTerms(); }));
  ASSERT_TRUE(display->runUntil([&] {
    const CSearchController* quickSearch = first.quickSearchController();
    return quickSearch && !quickSearch->IsSearching();
  }));
  ASSERT_GE(first.numberOfRows(), 2);
  ASSERT_TRUE(first.highlightSearchTerms());
  // Two rows selected, the first added last.
  ASSERT_TRUE(clickRow(1));
  ASSERT_TRUE(clickRow(0, true));
  ASSERT_TRUE(display->runUntil([&] {
    return first.selectedRows() == std::vector<std::int64_t>{0, 1} &&
           first.table()->selectedRow() == 0;
  })) << ::testing::PrintToString(first.selectedRows())
      << " " << first.table()->selectedRow();
  const std::vector<std::string> ids = shownIds(first);

  // Open in New Tab from the list's menu, opened below the rows.
  pf::ScrollView& scroller = *first.scrollView();
  const pf::Rect visible = scroller.contentView()->documentVisibleRect();
  const pf::Rect lastRow = first.table()->rectOfRow(first.numberOfRows() - 1);
  ASSERT_LT(lastRow.maxY() + 20, visible.maxY());
  const pf::Point below = first.table()->convertPointTo(
      pf::Point{visible.minX() + visible.width() / 2, lastRow.maxY() + 12}, nullptr);
  ASSERT_TRUE(display->click(*window, below, true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  ASSERT_TRUE(display->chooseContextMenuItem("Open in New Tab"));
  ASSERT_TRUE(display->runUntil([&] { return tabs().tabCount() == 2; }));
  LibraryRecordList& second = list();
  ASSERT_NE(&second, &first);

  EXPECT_EQ(second.tabInfo().strLabel, first.tabInfo().strLabel);
  EXPECT_EQ(shownIds(second), ids);
  EXPECT_EQ(second.sortSpec().GetXML(), first.sortSpec().GetXML());
  EXPECT_EQ(second.selectedRows(), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(second.table()->selectedRow(), 0);
  EXPECT_EQ(second.scrollView()->contentView()->documentVisibleRect().origin,
            scroller.contentView()->documentVisibleRect().origin);
  EXPECT_TRUE(second.highlightSearchTerms());
  EXPECT_EQ(second.searchTerms(), first.searchTerms());
  EXPECT_EQ(second.highlightedField(), first.highlightedField());
  EXPECT_TRUE(second.quickEditController()->highlightSearchTerms());
  ASSERT_TRUE(second.quickSearchController() && first.quickSearchController());
  EXPECT_EQ(second.quickSearchController()->GetSearchSpec(),
            first.quickSearchController()->GetSearchSpec());
  // The new tab's own search panel shows the same criteria.
  ASSERT_TRUE(second.searchTableController());
  EXPECT_NE(second.searchTableController(), first.searchTableController());
  EXPECT_EQ(windowController().searchTable(), second.searchTableController());
  EXPECT_EQ(second.searchTableController()->searchSpec(), panel.searchSpec());
  shot("tabs-open-in-new-tab.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
