// The library window's layout: the split controllers' numbers, the search bar's modes, and
// a real library window resized, saved and opened again.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Document/OZStatusView.h"
#include "app/library/Window/Layout/LibraryLayoutConfiguration.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/LibraryWindowLayoutController.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/Layout/PDFLayoutController.h"
#include "app/library/Window/Layout/PDFThumbnailStrip.h"
#include "app/library/Window/Layout/ReferenceSplitViewController.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/Layout/SummaryPreviewLayoutController.h"
#include "app/library/Window/Layout/SummarySplitViewController.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Screen.h"
#include "pf/ui/TextField.h"
#include "pf/ui/ViewTreeDump.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;

class LayoutControllersTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime rt;
};

pf::Ref<pf::ViewController> pane(double width, double height = 500) {
  auto vc = pf::make<pf::ViewController>();
  vc->setView(pf::make<pf::View>(pf::Rect(0, 0, width, height)));
  return vc;
}

// A list/detail split of the given width: the list `list` wide, the detail the rest.
pf::Ref<ListDetailLayoutController> listDetail(double width, double list) {
  auto c = pf::make<ListDetailLayoutController>();
  c->setReferenceListContainerController(pane(list));
  c->setReferenceEditorContainerController(pane(width - list - 1));
  EXPECT_TRUE(c->splitView());
  c->setThicknessLimits_minimumReferenceEditThickness(496, 409);
  return c;
}

TEST_F(LayoutControllersTest, TheDetailPaneConvertsWidthsAndComesBackWhereItWasClosed) {
  auto c = listDetail(1000, 560);
  EXPECT_EQ(c->dividerPositionForDetailWidth(400), 599);
  EXPECT_EQ(c->detailWidthForDividerPosition(599), 400);
  EXPECT_EQ(c->minimumThickness(), 906);
  c->splitView()->setFrame(pf::Rect(0, 0, 1200, 500));
  EXPECT_EQ(c->maximumDetailsThickness(), 703);

  c->setDetailWidth(450);
  EXPECT_EQ(c->splitView()->positionOfDividerAtIndex(0), 749);
  c->closeDetail();
  EXPECT_FALSE(c->detailIsOpen());
  EXPECT_EQ(c->detailWidth(), 450);  // the detail's width, not the list's
  // A width given while closed waits for the next opening.
  c->setDetailWidth(420);
  EXPECT_EQ(c->splitView()->subviews()[0]->frame().width(), 1199);
  c->openDetail();
  EXPECT_EQ(c->splitView()->positionOfDividerAtIndex(0), 779);
  EXPECT_EQ(c->detailWidth(), 420);
  c->setDetailWidth(c->detailWidth());
  EXPECT_EQ(c->splitView()->positionOfDividerAtIndex(0), 779);
}

TEST_F(LayoutControllersTest, TheSideBarStaysWithinItsLimitsAndCannotBeClosed) {
  struct Case {
    bool vertical;
    double dragTo, expected;
  };
  // Side by side divider 0 is clamped to [64, 240]; stacked, only the minimum and maximum
  // answers hold it (the left edge of the pane + 50: [50, 51] with both panes at x 0).
  for (const Case& c : {Case{true, 20, 64}, Case{true, 300, 240}, Case{true, 150, 150},
                        Case{false, 20, 50}, Case{false, 300, 51}}) {
    SCOPED_TRACE(std::to_string(c.vertical) + " " + std::to_string(c.dragTo));
    auto split = pf::make<pf::SplitView>(pf::Rect(0, 0, 800, 600), c.vertical);
    split->addSubviews({pf::make<pf::View>(pf::Rect(0, 0, 200, 200)), pf::make<pf::View>()});
    split->adjustSubviews();
    auto side = pf::make<SideBarLayoutController>();
    side->setSplitter(split.get());
    split->setDelegate(side.get());
    side->awakeFromNib();
    if (c.vertical) {
      EXPECT_EQ(split->positionOfDividerAtIndex(0), 64);
      EXPECT_EQ(side->constrainSplitPosition(*split, c.dragTo, 0), c.expected);
    } else {
      EXPECT_EQ(side->constrainSplitPosition(*split, c.dragTo, 0), c.dragTo);
    }
    split->dragDividerAtIndex(0, c.dragTo);
    EXPECT_EQ(split->positionOfDividerAtIndex(0), c.expected);
  }

  auto window = pf::make<LibraryWindowLayoutController>();
  window->setGroupsContainerViewController(pane(300));
  window->setGroupTabViewController(pane(1099));
  ASSERT_TRUE(window->splitView());
  window->setThicknessLimits_maximumThickness(128, 903);
  window->setSideBarSize(128);
  window->closeSideBar();
  EXPECT_TRUE(window->barIsOpen());
  EXPECT_EQ(window->sideBarSize(), 128);
  // A wider window widens the tab area, not the side bar.
  window->splitView()->setFrame(pf::Rect(0, 0, 1600, 500));
  EXPECT_EQ(window->sideBarSize(), 128);
}

// A summary above a preview, `height` high, the preview divider at 300.
struct SummarySplit {
  pf::Ref<pf::SplitView> split;
  pf::Ref<SummaryPreviewLayoutController> c;
  pf::Ref<pf::Button> indicator = pf::make<pf::Button>();
  explicit SummarySplit(double height) {
    split = pf::make<pf::SplitView>(pf::Rect(0, 0, 400, height), false);
    split->addSubviews({pf::make<pf::View>(pf::Rect(0, 0, 400, 300)),
                        pf::make<pf::View>(pf::Rect(0, 301, 400, height - 301))});
    c = pf::make<SummaryPreviewLayoutController>();
    c->setSplitter(split.get());
    split->setDelegate(c.get());
    c->awakeFromNib();
    c->setIndicator(indicator.get());
  }
  double preview() const { return split->subviews()[1]->frame().height(); }
};

TEST_F(LayoutControllersTest, ThePreviewOpensWithinItsLimitsAndTheIndicatorFollowsIt) {
  struct Case {
    double saved, expected;
  };
  for (const Case& c : {Case{10, 64}, Case{700, 600 - 32}, Case{300, 300}}) {
    SCOPED_TRACE(c.saved);
    SummarySplit s(600);
    EXPECT_EQ(s.split->positionOfDividerAtIndex(0), 64);  // the loaded state
    s.c->closePreview();
    // The divider at the height less 32: the preview begins one divider below it.
    EXPECT_EQ(s.preview(), 31);
    s.c->setSavedSize(c.saved);
    s.c->openPreview();
    EXPECT_EQ(s.split->positionOfDividerAtIndex(0), c.expected);
  }

  SummarySplit s(600);
  s.c->setPreviewHeight(300);
  EXPECT_EQ(s.c->previewHeight(), 300);
  // Toggling a closed preview opens it and turns its button on; closing and opening again
  // gives back the height in use before.
  auto button = pf::make<pf::Button>();
  s.c->togglePreview_(button.get());
  EXPECT_FALSE(s.c->previewIsOpen());
  EXPECT_EQ(button->state(), 0);
  s.c->togglePreview_(button.get());
  EXPECT_TRUE(s.c->previewIsOpen());
  EXPECT_EQ(button->state(), 1);
  EXPECT_EQ(s.split->positionOfDividerAtIndex(0), 300);
  // A user's drag down to 32 points closes it for the indicator.
  s.split->dragDividerAtIndex(0, 600 - 33);
  EXPECT_FALSE(s.c->previewIsOpen());
  EXPECT_EQ(s.indicator->state(), 0);
  // The next resize the user did not make puts the divider back where the program left it.
  s.split->setFrame(pf::Rect(0, 0, 400, 700));
  EXPECT_EQ(s.split->positionOfDividerAtIndex(0), 700 - 32);
}

// A search bar over a list, with simple and advanced search views and a grid 58 high in an
// advanced view 92 high.
struct SearchBar {
  pf::Ref<pf::View> outer = pf::make<pf::View>(pf::Rect(0, 0, 600, 400));
  pf::Ref<pf::SplitView> split = pf::make<pf::SplitView>(pf::Rect(0, 0, 600, 400), false);
  pf::Ref<pf::View> bar = pf::make<pf::View>(pf::Rect(0, 0, 600, 32));
  pf::Ref<pf::View> listPane = pf::make<pf::View>(pf::Rect(0, 33, 600, 367));
  pf::Ref<pf::View> list = pf::make<pf::View>();
  pf::Ref<pf::View> simple = pf::make<pf::View>(pf::Rect(0, 0, 600, 46));
  pf::Ref<pf::View> advanced = pf::make<pf::View>(pf::Rect(0, 0, 600, 92));
  pf::Ref<pf::View> scroll = pf::make<pf::View>(pf::Rect(0, 0, 600, 58));
  pf::Ref<pf::View> grid = pf::make<pf::View>(pf::Rect(0, 0, 600, 58));
  pf::Ref<pf::Button> simpleButton = pf::make<pf::Button>();
  pf::Ref<SearchBarLayoutController> c = pf::make<SearchBarLayoutController>();
  int cleared = 0;
  SearchBar() {
    split->addSubviews({bar, listPane});
    outer->addSubview(split);
    scroll->addSubview(grid);
    advanced->addSubviews({scroll, simpleButton});
    split->setDelegate(c.get());
    c->setSplitter(split.get());
    c->awakeFromNib();
    c->setSimpleSearchView(simple.get());
    c->setAdvancedSearchView(advanced.get());
    c->setSearchViewContainer(bar.get());
    c->setSimpleSearchButton(simpleButton.get());
    c->setListViewContainer(listPane.get());
    c->setSplitterContainer(outer.get());
    c->setListView(list.get());
    c->setSearchTableView(grid.get());
    c->setAdvancedSearchTableScrollView(scroll.get());
    c->setClearSearchResults([this] { ++cleared; });
  }
  double barHeight() const { return split->subviews()[0]->frame().height(); }
};

TEST_F(LayoutControllersTest, SearchModesMoveFromStateToStateAsTheTableSays) {
  enum Bar { kNone, kSimple, kAdvanced, kOnline };
  struct Case {
    long from, request;
    Bar bar;
    bool cleared;
  };
  // Row: the mode it starts in; the request; what shows; whether the results were cleared.
  const Case cases[] = {
      {0, 0, kNone, false},    {0, 1, kSimple, true},    {0, 2, kAdvanced, true},
      {0, 3, kOnline, false},  {1, 0, kNone, false},     {1, 1, kSimple, false},
      {1, 2, kAdvanced, true}, {1, 3, kOnline, false},   {2, 0, kNone, false},
      {2, 1, kSimple, true},   {2, 2, kAdvanced, false}, {2, 3, kOnline, false},
      {3, 0, kNone, false},    {3, 1, kSimple, true},    {3, 2, kAdvanced, true},
      {3, 3, kOnline, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.request));
    SearchBar s;
    s.c->setSearchMode(1);  // from the loaded state (no bar) to the start state
    s.c->setSearchMode(c.from);
    s.cleared = 0;
    s.c->setSearchMode(c.request);
    EXPECT_EQ(s.c->searchMode(), static_cast<long>(c.bar));
    EXPECT_EQ(s.cleared > 0, c.cleared);
    EXPECT_EQ(s.split->isHidden(), c.bar == kNone);
    if (c.bar == kNone) {
      EXPECT_EQ(s.list->superview(), s.outer.get());
      continue;
    }
    EXPECT_EQ(s.list->superview(), s.listPane.get());
    const bool advancedShown = c.bar == kAdvanced || c.bar == kOnline;
    EXPECT_EQ(s.barHeight(), advancedShown ? 92 : 46);
    EXPECT_EQ(s.listPane->frame().minY(), (advancedShown ? 92 : 46) + 1);
    EXPECT_EQ(s.advanced->superview() == s.bar.get(), advancedShown);
    EXPECT_EQ(s.simple->superview() == s.bar.get(), !advancedShown);
    if (advancedShown) {
      EXPECT_EQ(s.simpleButton->isHidden(), c.bar == kOnline);
    }
  }
}

TEST_F(LayoutControllersTest, TheSearchBarFollowsTheDisplayModeAndTheGridsHeight) {
  SearchBar s;
  s.c->setDisplayMode(0);  // nothing chosen yet: no bar
  EXPECT_EQ(s.c->searchMode(), 0);
  s.c->advancedSearch_(nullptr);
  s.c->setDisplayMode(2);
  EXPECT_EQ(s.c->searchMode(), 3);
  EXPECT_TRUE(s.simpleButton->isHidden());
  s.cleared = 0;
  s.c->setDisplayMode(0);  // back to the library's own (advanced) search
  EXPECT_EQ(s.c->searchMode(), 2);
  EXPECT_EQ(s.cleared, 1);
  EXPECT_FALSE(s.simpleButton->isHidden());
  for (long ignored : {6L, -1L}) {
    s.c->setDisplayMode(ignored);
    EXPECT_EQ(s.c->searchMode(), 2);
  }
  // A grid that grew: the bar grows with it in advanced mode, not in simple mode.
  s.grid->setFrame(pf::Rect(0, 0, 600, 100));
  s.c->tableFrameChanged_(nullptr);
  EXPECT_EQ(s.barHeight(), 134);
  s.c->setSearchMode(1);
  s.c->tableFrameChanged_(nullptr);
  EXPECT_EQ(s.barHeight(), 46);

  // The stacked layout: a 46-point bar over the list, or all of a split too short for it.
  struct Case {
    double height, bar, listY, listHeight;
  };
  for (const Case& c : {Case{400, 46, 47, 353}, Case{40, 40, 47, 0}}) {
    SCOPED_TRACE(c.height);
    s.split->setFrame(pf::Rect(0, 0, 600, c.height));
    EXPECT_EQ(s.barHeight(), c.bar);
    EXPECT_EQ(s.listPane->frame().minY(), c.listY);
    EXPECT_EQ(s.listPane->frame().height(), c.listHeight);
  }
}

// A PDF viewer's split 1000 wide: thumbnails in the first (or last) pane, 70 wide.
struct PDFSplit {
  pf::Ref<pf::Window> window = pf::make<pf::Window>(pf::Rect(0, 0, 1000, 600));
  pf::Ref<pf::SplitView> split = pf::make<pf::SplitView>(pf::Rect(0, 0, 1000, 600), true);
  pf::Ref<PDFThumbnailStrip> strip = pf::make<PDFThumbnailStrip>(pf::Rect(0, 0, 70, 600));
  pf::Ref<PDFLayoutController> c = pf::make<PDFLayoutController>();
  explicit PDFSplit(bool thumbnailsFirst, bool document) {
    auto thumbs = pf::make<pf::View>(pf::Rect(0, 0, 70, 600));
    auto page = pf::make<pf::View>(pf::Rect(71, 0, 929, 600));
    thumbs->addSubview(strip);
    strip->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    strip->setShowsDocument(document);
    if (thumbnailsFirst) {
      split->addSubviews({thumbs, page});
    } else {
      page->setFrame(pf::Rect(0, 0, 929, 600));
      thumbs->setFrame(pf::Rect(930, 0, 70, 600));
      split->addSubviews({page, thumbs});
    }
    window->contentView()->addSubview(split);
    c->setThumbnailView(strip.get());
    c->setSplitter(split.get());
    split->setDelegate(c.get());
    c->awakeFromNib();
  }
};

TEST_F(LayoutControllersTest, ThumbnailsStayBetween65And80AndHideOnlyWithoutADocument) {
  struct Case {
    bool first;
    double dragTo, expected;
  };
  for (const Case& c : {Case{true, 50, 65}, Case{true, 120, 80}, Case{true, 72, 72},
                        Case{false, 800, 920}, Case{false, 990, 935}, Case{false, 930, 930}}) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.dragTo));
    PDFSplit s(c.first, true);
    s.split->dragDividerAtIndex(0, c.dragTo);
    EXPECT_EQ(s.split->positionOfDividerAtIndex(0), c.expected);
  }
  // A thumbnail pane made too narrow another way is put back when the divider is reported.
  PDFSplit narrow(true, true);
  narrow.split->layOutPanes({50, 949});
  pf::NotificationCenter::defaultCenter().post(PDFLayoutController::kThumbnailSplitNotification);
  EXPECT_EQ(narrow.strip->frame().width(), 65);
  // Divider 1 of three panes is never held.
  EXPECT_EQ(narrow.c->constrainSplitPosition(*narrow.split, 500, 1), 500);
  const int layouts = narrow.strip->thumbnailLayouts();
  pf::NotificationCenter::defaultCenter().post(PDFLayoutController::kUpdateThumbnailNotification);
  EXPECT_EQ(narrow.strip->thumbnailLayouts(), layouts + 1);
}

TEST_F(LayoutControllersTest, HideAndRestoreReachEveryViewerOfThisProcessEachByItsDocument) {
  PDFSplit withDocument(true, true);
  PDFSplit without(true, false);
  PDFLayoutController::postHideThumbnails();
  EXPECT_FALSE(withDocument.split->subviews()[0]->isHidden());
  EXPECT_TRUE(without.split->subviews()[0]->isHidden());
  EXPECT_EQ(without.split->subviews()[1]->frame().width(), 999);

  // The viewer gets a document; a restore brings its thumbnails back, the other stays.
  without.strip->setShowsDocument(true);
  PDFLayoutController::postRestoreThumbnails();
  EXPECT_FALSE(without.split->subviews()[0]->isHidden());
  EXPECT_FALSE(withDocument.split->subviews()[0]->isHidden());
  EXPECT_EQ(withDocument.split->subviews()[1]->frame().minX(), 71);
}

TEST_F(LayoutControllersTest, ALibraryConfigurationMovesItsViewsIntoItsContainers) {
  auto make = [](double w, double h) { return pf::make<pf::View>(pf::Rect(0, 0, w, h)); };
  auto reference = make(10, 10), pdf = make(10, 10), control = make(10, 10), list = make(10, 10);
  auto search = make(10, 10), advanced = make(300, 120), preview = make(10, 10);
  auto referenceBox = make(200, 300), pdfBox = make(250, 300), listBox = make(400, 500);
  auto searchBox = make(400, 60), previewBox = make(400, 100);
  auto elsewhere = make(50, 50);
  elsewhere->addSubviews({control, search});
  auto c = pf::make<LibraryLayoutConfiguration>();
  c->setReference(reference.get(), referenceBox.get());
  c->setPDF(pdf.get(), pdfBox.get());
  c->setControl(control.get(), nullptr);  // no container: the controls leave the window
  c->setSearch(search.get(), advanced.get(), searchBox.get());
  c->setLibrary(list.get(), listBox.get());
  c->setPreview(preview.get(), previewBox.get());
  c->implement();
  EXPECT_EQ(pdf->superview(), pdfBox.get());
  EXPECT_EQ(pdf->frame(), pf::Rect(0, 0, 250, 300));
  EXPECT_EQ(list->frame(), pf::Rect(0, 0, 400, 500));
  EXPECT_EQ(control->superview(), nullptr);
  EXPECT_EQ(search->superview(), searchBox.get());

  c->advancedSearchLayout();
  EXPECT_EQ(advanced->superview(), searchBox.get());
  EXPECT_EQ(advanced->frame(), pf::Rect(0, 0, 400, 120));
  EXPECT_EQ(search->superview(), nullptr);
  c->simpleSearchLayout();
  EXPECT_EQ(search->frame(), pf::Rect(0, 0, 400, 30));
  // Without a search container both search views leave and neither shows.
  c->setSearch(search.get(), advanced.get(), nullptr);
  c->advancedSearchLayout();
  EXPECT_EQ(search->superview(), nullptr);
  EXPECT_EQ(advanced->superview(), nullptr);
}

TEST_F(LayoutControllersTest, TheSearchToolbarGoesInOnceBetweenToolbarAndTable) {
  auto toolbar = pane(400, 32), search = pane(400, 46), table = pane(400, 300);
  auto c = pf::make<ReferenceSplitViewController>();
  c->setReferenceToolbarController(toolbar.get());
  c->setReferenceSearchToolbarController(search.get());
  c->setReferenceTableViewController(table.get());
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 400, 333));
  window->contentView()->addSubview(pf::Ref<pf::View>(c->splitView()));
  c->hideSearchToolbar();  // absent: nothing
  EXPECT_EQ(c->splitViewItems().size(), 2u);
  auto field = pf::make<pf::TextField>(pf::Rect(0, 0, 200, 22));
  search->view()->addSubview(field);
  search->view()->setNextKeyView(field.get());
  c->OnNavigateSearch();
  c->showSearchToolbar();
  ASSERT_EQ(c->splitViewItems().size(), 3u);
  EXPECT_EQ(c->splitViewItems()[1]->viewController(), search.get());
  EXPECT_EQ(window->firstResponder(), field.get());
  // The bars keep their heights; the table gives way.
  EXPECT_EQ(toolbar->view()->frame().height(), 32);
  EXPECT_EQ(search->view()->frame(), pf::Rect(0, 33, 400, 46));
  EXPECT_EQ(table->view()->frame(), pf::Rect(0, 80, 400, 253));
  c->hideSearchToolbar();
  EXPECT_EQ(table->view()->frame(), pf::Rect(0, 33, 400, 300));
}

TEST_F(LayoutControllersTest, TheSummaryPreviewComesBackAtTheHeightItHad) {
  auto summary = pane(400, 400), preview = pane(400, 199);
  auto button = pf::make<pf::Button>();
  auto c = pf::make<SummarySplitViewController>();
  c->setSummaryViewController(summary.get());
  c->setPreviewViewController(preview.get());
  c->setExpandPreviewButton(button.get());
  pf::SplitView* split = c->splitView();
  ASSERT_TRUE(split);
  // Kept from last time: 450 above the preview, open.
  c->setPreviewHeight(450);
  c->openPreview();
  c->viewWillAppear();
  EXPECT_EQ(preview->view()->frame().height(), 150);
  EXPECT_EQ(c->previewHeight(), 450);
  // A user's drag down to the header turns the button off; a larger preview turns it on.
  split->dragDividerAtIndex(0, 600 - 1 - 32);
  EXPECT_EQ(button->state(), 0);
  split->dragDividerAtIndex(0, 400);
  EXPECT_EQ(button->state(), 1);
  // Closed by its button and opened again: the height in use before.
  button->setState(0);
  c->togglePreview(button.get());
  EXPECT_EQ(preview->view()->frame().height(), 32);
  EXPECT_FALSE(c->previewIsOpen());
  EXPECT_EQ(c->previewHeight(), 401);
  button->setState(1);
  c->togglePreview(button.get());
  EXPECT_EQ(preview->view()->frame().height(), 199);
  // A taller window goes to the summary.
  split->setFrame(pf::Rect(0, 0, 400, 800));
  EXPECT_EQ(preview->view()->frame().height(), 199);
}

// A library window's layout on a bare window, with the kept values in a map.
struct BareLayout {
  pf::Ref<pf::Window> window = pf::make<pf::Window>(pf::Rect(0, 0, 1400, 800));
  pf::Ref<pf::View> list = pf::make<pf::View>();
  LibraryWindowLayout layout;
  std::map<int, std::string> kept;
  BareLayout() { layout.install(*window, list.get(), 0); }
  LibraryWindowLayout::Store store() {
    return {[this](int id) -> std::optional<std::string> {
              auto it = kept.find(id);
              return it == kept.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            [this](int id, const std::string& value) { kept[id] = value; }};
  }
  double width(const char* id) { return layout.pane(id)->frame().width(); }
};

TEST_F(LayoutControllersTest, KeptValuesComeBackByTheirRulesAndBadOnesKeepTheDefaults) {
  struct Case {
    std::map<int, std::string> kept;
    double side, detail;
    bool detailOpen;
    long searchMode;
  };
  const Case cases[] = {
      {{}, 300, 512, true, 1},
      {{{14, "250"}, {25, "600"}, {20, "0"}, {56, "1"}}, 250, 600, false, 2},
      {{{14, "0"}, {25, "-3"}, {56, "0"}}, 300, 512, true, 1},
      {{{14, "wide"}, {25, "x"}, {20, "1"}}, 300, 512, true, 1},
      // Wider than the window allows (1400 - 300 - 1 - 496 - 1 = 602): 512.
      {{{25, "700"}}, 300, 512, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept.size());
    BareLayout b;
    b.kept = c.kept;
    b.layout.restore(b.store());
    EXPECT_EQ(b.width("groupsPane"), c.side);
    EXPECT_EQ(b.layout.listDetailController()->detailWidth(), c.detail);
    EXPECT_EQ(b.layout.listDetailController()->detailIsOpen(), c.detailOpen);
    EXPECT_EQ(b.layout.searchBarController()->searchMode(), c.searchMode);
  }
  // Saved as whole numbers, truncated.
  BareLayout b;
  b.layout.restore(b.store());
  b.layout.windowLayoutController()->setSideBarSize(250.7);
  b.layout.save(b.store());
  EXPECT_EQ(b.kept[14], "250");
  EXPECT_EQ(b.kept[12], "1");
  EXPECT_EQ(b.kept[25],
            std::to_string(static_cast<long long>(b.layout.listDetailController()->detailWidth())));
  EXPECT_EQ(b.kept[20], "1");
  EXPECT_EQ(b.kept[56], "0");
  EXPECT_EQ(b.kept[59], "512");
  EXPECT_EQ(b.kept[60], "0");
  // A pane filled with another view keeps it filled.
  auto groups = pf::make<pf::View>();
  EXPECT_TRUE(b.layout.installPaneView("groupsPane", groups));
  EXPECT_FALSE(b.layout.installPaneView("noSuchPane", groups));
  b.window->setFrame(pf::Rect(0, 0, 1600, 900));
  EXPECT_EQ(groups->frame(), b.layout.pane("groupsPane")->bounds());
}

class LibraryWindowLayoutTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
  LibraryWindowLayout* layoutOf(const pf::Ref<pf::Document>& doc) {
    if (!doc || doc->windowControllers().empty()) return nullptr;
    auto* wc = dynamic_cast<OZLibraryWindowController*>(doc->windowControllers()[0].get());
    return wc ? wc->layout() : nullptr;
  }
  double widthOf(LibraryWindowLayout& layout, const char* id) {
    pf::View* v = layout.pane(id);
    return v ? v->frame().width() : -1;
  }
};

TEST_F(LibraryWindowLayoutTest, AResizedWindowKeepsEveryPaneWithinItsLimits) {
  auto doc = open(makeLibrary("Sizes.ozk"));
  LibraryWindowLayout* layout = layoutOf(doc);
  ASSERT_TRUE(layout);
  pf::Window& window = *doc->windowForSheet();
  // First opened: the default layout.
  EXPECT_EQ(widthOf(*layout, "groupsPane"), 300);
  EXPECT_EQ(widthOf(*layout, "referenceEditorPane"), 512);
  EXPECT_EQ(layout->searchBarController()->searchMode(), 1);
  EXPECT_EQ(window.minSize().width, 1035);

  struct Size {
    double width, height;
  };
  const Size sizes[] = {{1400, 800}, {2400, 1300},  {1035, 422},  {900, 300},
                        {1200, 700}, {1035.5, 640}, {3000, 2000}, {1100, 500}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    window.setFrame(pf::Rect(window.frame().origin, pf::Size{s.width, s.height}));
    const double width = window.frame().width();
    EXPECT_GE(width, 1035);
    const double side = widthOf(*layout, "groupsPane");
    const double list = widthOf(*layout, "referenceListPane");
    const double detail = widthOf(*layout, "referenceEditorPane");
    EXPECT_GE(side, 128);
    EXPECT_LE(side, 1400 - 496 - 1);
    EXPECT_GE(list, 496);
    EXPECT_GE(detail, 409);
    EXPECT_NEAR(side + 1 + list + 1 + detail, width, 1e-6);
    // The list's column: the toolbar at its top, the 46-point search bar, the list below.
    pf::View* toolbar = layout->pane("libraryListToolbar");
    pf::View* bar = layout->pane("searchViewContainer");
    pf::View* listPane = layout->pane("listViewContainer");
    ASSERT_TRUE(toolbar && bar && listPane);
    const double column = layout->pane("referenceListPane")->frame().height();
    EXPECT_EQ(toolbar->frame().height(), 32);
    EXPECT_EQ(toolbar->frame().maxY(), column);
    EXPECT_EQ(bar->frame().height(), 46);
    EXPECT_NEAR(listPane->frame().height(), column - 32 - 47, 1e-6);
    // The summary keeps its height while it fits; the preview keeps its header (32 points
    // below the divider's start).
    pf::View* preview = layout->pane("referencePreview");
    // (to a split view's rounding: at 1100 x 500 the preview stands at its least height)
    EXPECT_GE(preview->frame().height() + 1, 32 - 1e-9);
    EXPECT_GE(layout->pane("referenceSummary")->frame().height(), 64);
  }
  doc->close();
}

TEST_F(LibraryWindowLayoutTest, FullScreenGivesThePanesTheHeadingsPlaceAndLeavingGivesItBack) {
  auto doc = open(makeLibrary("Full.ozk"));
  LibraryWindowLayout* layout = layoutOf(doc);
  ASSERT_TRUE(layout);
  auto& library = dynamic_cast<LibraryDocument&>(*doc);
  pf::Window& window = *doc->windowForSheet();
  window.setFrame(pf::Rect(40, 40, 1200, 700));
  // A heading of 30 points above the panes.
  pf::View& content = *window.contentView();
  pf::View& panes = *layout->rootView();
  // The status line runs along the foot, below the panes, in and out of full screen.
  OZStatusView* status = library.statusLine();
  ASSERT_TRUE(status);
  const double foot = panes.frame().minY();
  EXPECT_GT(foot, 0);
  EXPECT_EQ(status->frame(), pf::Rect(0, 0, content.bounds().width(), foot));
  panes.setFrame(
      pf::Rect(0, foot, content.bounds().width(), content.bounds().height() - 30 - foot));
  auto heading = pf::make<pf::TextField>(
      pf::Rect(0, content.bounds().height() - 30, content.bounds().width(), 30));
  heading->setIdentifier("libraryTitle");
  content.addSubview(heading);
  const pf::Rect windowed = window.frame();

  window.toggleFullScreen(nullptr);
  EXPECT_EQ(window.presentationOptions(), 3076u);
  EXPECT_EQ(library.titleBarHeight(), 30);
  EXPECT_TRUE(heading->isHidden());
  EXPECT_EQ(panes.frame().minY(), foot);
  EXPECT_EQ(panes.frame().height(), pf::Screen::main().frame().height() - foot);
  window.toggleFullScreen(nullptr);
  EXPECT_EQ(window.frame(), windowed);
  EXPECT_FALSE(heading->isHidden());
  EXPECT_EQ(panes.frame(),
            pf::Rect(0, foot, content.bounds().width(), content.bounds().height() - 30 - foot));
  EXPECT_EQ(status->frame().minY(), 0);
  // Zoom takes the whole area the screen offers.
  window.performZoom(nullptr);
  EXPECT_EQ(window.frame(), pf::Screen::main().visibleFrame());
  doc->close();
}

TEST_F(LibraryWindowLayoutTest, ALayoutKeptInTheLibraryComesBackTheSame) {
  const fs::path path = makeLibrary("Kept.ozk");
  auto doc = open(path);
  LibraryWindowLayout* layout = layoutOf(doc);
  ASSERT_TRUE(layout);
  pf::Window* window = doc->windowForSheet();
  window->setFrame(pf::Rect(20, 40, 1600, 900));
  layout->windowLayoutController()->setSideBarSize(250);
  layout->listDetailController()->setDetailWidth(600);
  layout->searchBarController()->setSearchMode(2);
  layout->summaryPreviewController()->setPreviewHeight(200);
  layout->summaryPreviewController()->closePreview();
  const std::string before = pf::dumpWindow(*window);
  EXPECT_NE(before.find("pf::View \"groupsPane\" 0 0 250 "), std::string::npos) << before;
  EXPECT_NE(before.find("pf::View \"referenceEditorPane\" 749 0 600 "), std::string::npos)
      << before;
  EXPECT_NE(before.find("\"advancedSearch\""), std::string::npos) << before;
  window->performClose(nullptr);
  ASSERT_TRUE(dc->documents().empty());

  auto again = open(path);
  ASSERT_TRUE(layoutOf(again));
  EXPECT_EQ(pf::dumpWindow(*again->windowForSheet()), before);
  // Opened again, the preview opens at the height it had.
  layoutOf(again)->summaryPreviewController()->openPreview();
  EXPECT_EQ(layoutOf(again)->summaryPreviewController()->previewHeight(), 200);

  // Closed detail, simple search: kept as well.
  layoutOf(again)->listDetailController()->closeDetail();
  layoutOf(again)->searchBarController()->setSearchMode(1);
  const std::string closed = pf::dumpWindow(*again->windowForSheet());
  again->windowForSheet()->performClose(nullptr);
  auto third = open(path);
  ASSERT_TRUE(layoutOf(third));
  EXPECT_EQ(pf::dumpWindow(*third->windowForSheet()), closed);
  third->close();
}

}  // namespace
