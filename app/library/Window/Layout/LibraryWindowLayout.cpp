/*
 * Builds the library window's panes as nested split views and moves their sizes and states to and
 * from a store. The outer split holds the side bar and the tabs; the tab holds the list column
 * beside the detail; the list column splits into search area and list, and the detail into summary
 * and preview. A layout controller looks after each split. Install has to come first, since
 * restore and save do nothing before it. Other code reaches the panes by their identifiers through
 * pane and installPaneView.
 */
#include "app/library/Window/Layout/LibraryWindowLayout.h"

#include <cmath>
#include <cstdlib>

#include "app/library/Window/Layout/LibraryWindowLayoutController.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/Layout/OZSplitView.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/Layout/SummaryPreviewLayoutController.h"
#include "pf/ui/Button.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TabView.h"
#include "pf/ui/Window.h"

namespace {

constexpr unsigned kFill = pf::View::WidthSizable | pf::View::HeightSizable;
// The advanced search view around its grid, and the grid's height with its first row.
constexpr double kAdvancedSearchHeight = 92;
constexpr double kAdvancedSearchGridHeight = 58;

pf::Ref<pf::View> layoutPane(const char* identifier, pf::Rect frame, unsigned mask = kFill) {
  auto view = pf::make<pf::View>(frame);
  view->setIdentifier(identifier);
  view->setAutoresizingMask(mask);
  return view;
}

pf::Ref<pf::ViewController> paneController(const pf::Ref<pf::View>& view) {
  auto vc = pf::make<pf::ViewController>();
  vc->setView(view);
  return vc;
}

// A stored number: none when absent or not a number.
std::optional<double> storedNumber(const LibraryWindowLayout::Store& store, int property) {
  if (!store.read) return std::nullopt;
  std::optional<std::string> text = store.read(property);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  // The whole text must be a finite number, so "300" is taken while "300px", "inf" and "nan" count
  // as absent.
  if (!end || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "0" is false and another number is true. Text that is not a number gives no value, so the
// caller's default applies.
std::optional<bool> storedFlag(const LibraryWindowLayout::Store& store, int property) {
  std::optional<double> value = storedNumber(store, property);
  if (!value) return std::nullopt;
  return *value != 0;
}

// The fraction is cut off, not rounded: 240.9 is stored as "240".
std::string storedInteger(double value) {
  return std::to_string(static_cast<long long>(std::trunc(value)));
}

}  // namespace

LibraryWindowLayout::LibraryWindowLayout() = default;

LibraryWindowLayout::~LibraryWindowLayout() {
  // The split views outlive nothing of this layout's: their delegates go with it.
  if (root_) root_->removeFromSuperview();
}

void LibraryWindowLayout::install(pf::Window& window, pf::View* listView, double topMargin) {
  pf::View* content = window.contentView();
  // A second call changes nothing, because root_ is already set by then.
  if (!content || root_) return;
  const pf::Rect cb = content->bounds();
  const double width = cb.width();
  const double height = std::max(0.0, cb.height() - topMargin);
  const double sideBar = kDefaultSideBarWidth;
  // The 1 taken off here and for the list is the room for a divider. The results are held at 0 or
  // more for a window that is too narrow.
  const double tabArea = std::max(0.0, width - sideBar - 1);
  const double detail = kDefaultDetailWidth;
  const double list = std::max(0.0, tabArea - detail - 1);

  // The tab's list and detail.
  auto listColumn = layoutPane("referenceListPane", pf::Rect(0, 0, list, height));
  auto detailPane = layoutPane("referenceEditorPane", pf::Rect(0, 0, detail, height));
  listDetail_ = pf::make<ListDetailLayoutController>();
  listDetail_->setReferenceListContainerController(paneController(listColumn));
  listDetail_->setReferenceEditorContainerController(paneController(detailPane));
  pf::SplitView* listDetailSplit = listDetail_->splitView();
  listDetailSplit->setIdentifier("listDetail");
  listDetail_->setThicknessLimits_minimumReferenceEditThickness(kListMinimum, kDetailMinimum);

  auto tabs = pf::make<pf::TabView>(pf::Rect(0, 0, tabArea, height));
  tabs->setIdentifier("libraryTabs");
  tabs->addTabViewItem(
      pf::make<pf::TabViewItem>("referenceList", pf::Ref<pf::View>(listDetailSplit)));

  // The side bar beside the tabs.
  windowLayout_ = pf::make<LibraryWindowLayoutController>();
  // The side bar is added before the tabs, so the tab area is item 1 of the split, which is the
  // item given a minimum thickness below.
  windowLayout_->setGroupsContainerViewController(
      paneController(layoutPane("groupsPane", pf::Rect(0, 0, sideBar, height))));
  windowLayout_->setGroupTabViewController(paneController(tabs));
  pf::SplitView* outer = windowLayout_->splitView();
  outer->setIdentifier("libraryLayout");
  outer->setAutoresizingMask(kFill);
  windowLayout_->setListDetailController(listDetail_.get());
  // The tab area is never narrower than its list and detail at their minimums.
  if (windowLayout_->splitViewItems().size() == 2)
    windowLayout_->splitViewItems()[1]->setMinimumThickness(listDetail_->minimumThickness());
  root_ = pf::Ref<pf::View>(outer);
  outer->setFrame(pf::Rect(0, 0, width, height));
  content->addSubview(root_);

  // The search bar controller must exist before the list column is built, because it becomes the
  // delegate of the search split and the target of the simple search button.
  searchBar_ = pf::make<SearchBarLayoutController>();
  windowLayout_->setSearchBarController(searchBar_.get());
  buildListColumn(*listColumn, listView);
  buildDetail(*detailPane);
  configureSplitters(window);
  windowLayout_->setSideBarSize(sideBar);
  // Comes last because the mode decides between the two search views, which buildListColumn has
  // just handed over.
  searchBar_->setSearchMode(SearchBarLayoutController::kSimpleSearch);
}

void LibraryWindowLayout::configureSplitters(pf::Window& window) {
  const double t = windowLayout_->dividerThickness();
  // Two dividers are added to the width, one beside the side bar and one between list and detail.
  // The minimum is set for the window's frame, so the content size is converted first.
  pf::Rect least = window.frameRectForContentRect(
      pf::Rect(0, 0, kMinimumContentWidth + 2 * t, kMinimumContentHeight));
  window.setMinSize(least.size);
  // The side bar's upper limit is worked out from the window's width at this moment and leaves
  // room for the narrowest list and one divider.
  windowLayout_->setThicknessLimits_maximumThickness(kSideBarMinimum,
                                                     window.frame().width() - kListMinimum - t);
}

void LibraryWindowLayout::buildListColumn(pf::View& column, pf::View* listView) {
  const double w = column.frame().width();
  const double h = column.frame().height();
  // The toolbar takes a fixed strip and the split gets the rest, or 0 when the column is shorter
  // than the toolbar.
  const double below = std::max(0.0, h - kListToolbarHeight);
  column.addSubview(layoutPane("libraryListToolbar", pf::Rect(0, below, w, kListToolbarHeight),
                               pf::View::WidthSizable | pf::View::MinYMargin));
  auto splitterContainer = layoutPane("searchSplitterContainer", pf::Rect(0, 0, w, below));
  column.addSubview(splitterContainer);

  auto split = pf::make<OZSplitView>(pf::Rect(0, 0, w, below), false);
  split->setIdentifier("searchSplit");
  split->setAutoresizingMask(kFill);
  auto bar = layoutPane("searchViewContainer",
                        pf::Rect(0, 0, w, TopBarLayoutController::kDefaultBarHeight));
  auto listPane = layoutPane("listViewContainer", pf::Rect(0, 33, w, std::max(0.0, below - 33)));
  split->addSubviews({bar, listPane});
  splitterContainer->addSubview(split);
  split->setDelegate(searchBar_.get());
  searchBar_->setSplitter(split.get());
  // The views are made in code, so awakeFromNib is called by hand, once the split has its two
  // panes and its delegate.
  searchBar_->awakeFromNib();

  // The two search views are made here but not added to the container. The members keep them alive
  // while they are out of the window.
  simpleSearchView_ =
      layoutPane("simpleSearch", pf::Rect(0, 0, w, SearchBarLayoutController::kSimpleSearchHeight),
                 pf::View::WidthSizable);
  advancedSearchView_ = layoutPane("advancedSearch", pf::Rect(0, 0, w, kAdvancedSearchHeight),
                                   pf::View::WidthSizable);
  auto gridScroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, w, kAdvancedSearchGridHeight));
  gridScroll->setIdentifier("advancedSearchGridScroll");
  gridScroll->setAutoresizingMask(pf::View::WidthSizable);
  auto grid = layoutPane("advancedSearchGrid", pf::Rect(0, 0, w, kAdvancedSearchGridHeight),
                         pf::View::WidthSizable);
  gridScroll->addSubview(grid);
  // With a grid height of 58 the button covers 62 to 90 in the 92-high view, and its right edge
  // stays 8 from the view's edge (80 - 72) as the width changes.
  auto simpleButton =
      pf::make<pf::Button>(pf::Rect(w - 80, kAdvancedSearchGridHeight + 4, 72, 28), pf::String());
  simpleButton->setIdentifier("simpleSearchButton");
  simpleButton->setAutoresizingMask(pf::View::MinXMargin);
  simpleButton->setTarget(searchBar_.get());
  simpleButton->setAction("simpleSearch:");
  advancedSearchView_->addSubviews({gridScroll, simpleButton});

  searchBar_->setSimpleSearchView(simpleSearchView_.get());
  searchBar_->setAdvancedSearchView(advancedSearchView_.get());
  searchBar_->setSearchViewContainer(bar.get());
  searchBar_->setSimpleSearchButton(simpleButton.get());
  searchBar_->setListViewContainer(listPane.get());
  searchBar_->setSplitterContainer(splitterContainer.get());
  searchBar_->setSearchTableView(grid.get());
  searchBar_->setAdvancedSearchTableScrollView(gridScroll.get());
  // The list view is optional. Without one the container is still set up and stays empty.
  if (listView) {
    listView->setAutoresizingMask(kFill);
    searchBar_->setListView(listView);
  }
}

void LibraryWindowLayout::buildDetail(pf::View& detail) {
  const double w = detail.frame().width();
  const double h = detail.frame().height();
  auto split = pf::make<OZSplitView>(pf::Rect(0, 0, w, h), false);
  split->setIdentifier("summaryPreviewSplit");
  split->setAutoresizingMask(kFill);
  // Rounding down keeps the divider on a whole unit: a height of 601 gives 300 for the summary, 1
  // for the divider and 300 for the preview.
  const double above = std::floor(h / 2);
  split->addSubviews({layoutPane("referenceSummary", pf::Rect(0, 0, w, above)),
                      layoutPane("referencePreview", pf::Rect(0, above + 1, w, h - above - 1))});
  detail.addSubview(split);
  summary_ = pf::make<SummaryPreviewLayoutController>();
  summary_->setSplitter(split.get());
  split->setDelegate(summary_.get());
  summary_->awakeFromNib();
  summary_->setPreviewHeight(kDefaultPreviewHeight);
}

// Values that are missing or unreadable fall back to defaults, so an empty store gives a simple
// search with the detail and the preview open.
void LibraryWindowLayout::restore(const Store& store) {
  if (!windowLayout_) return;
  // The side bar: its width when one was kept and it is positive; open in any case.
  if (!store.read || !store.read(kSideBarWidthProperty)) {
    windowLayout_->setSideBarSize(kDefaultSideBarWidth);
  } else if (auto width = storedNumber(store, kSideBarWidthProperty); width && *width > 0) {
    // A kept width that is not a positive number meets neither branch and leaves the side bar at
    // its present width.
    windowLayout_->setSideBarSize(*width);
  }
  windowLayout_->openSideBar();

  searchBar_->setSearchMode(storedFlag(store, kAdvancedSearchProperty).value_or(false)
                                ? SearchBarLayoutController::kAdvancedSearch
                                : SearchBarLayoutController::kSimpleSearch);

  // The detail: a kept width within what the window allows, else 512 (or the most allowed).
  double detailWidth = kDefaultDetailWidth;
  if (auto kept = storedNumber(store, kDetailWidthProperty); kept && *kept > 0) {
    // If 400 is the most allowed, a kept width of 350 is used as it is, while a kept 600 gives the
    // smaller of 400 and the default.
    const double most = listDetail_->maximumDetailsThickness();
    detailWidth = *kept <= most ? *kept : std::min(most, kDefaultDetailWidth);
  }
  // When the window leaves no room at all, the present width is kept.
  if (detailWidth > 0) listDetail_->setDetailWidth(detailWidth);
  if (storedFlag(store, kDetailOpenProperty).value_or(true))
    listDetail_->openDetail();
  else
    listDetail_->closeDetail();

  summary_->setPreviewHeight(
      storedNumber(store, kPreviewHeightProperty).value_or(kDefaultPreviewHeight));
  if (storedFlag(store, kPreviewClosedProperty).value_or(false))
    summary_->closePreview();
  else
    summary_->openPreview();
}

// Writes the properties as text that storedNumber and storedFlag can read back: whole numbers for
// sizes, "1" or "0" for states.
void LibraryWindowLayout::save(const Store& store) {
  if (!windowLayout_ || !store.write) return;
  store.write(kSideBarWidthProperty, storedInteger(windowLayout_->sideBarSize()));
  store.write(kSideBarOpenProperty, windowLayout_->barIsOpen() ? "1" : "0");
  store.write(
      kAdvancedSearchProperty,
      searchBar_->librarySearchMode() == SearchBarLayoutController::kAdvancedSearch ? "1" : "0");
  store.write(kDetailWidthProperty, storedInteger(listDetail_->detailWidth()));
  store.write(kDetailOpenProperty, listDetail_->detailIsOpen() ? "1" : "0");
  store.write(kPreviewHeightProperty, storedInteger(summary_->previewHeight()));
  // This property records closed, not open, so its values are the reverse of the two open flags
  // above.
  store.write(kPreviewClosedProperty, summary_->previewIsOpen() ? "0" : "1");
}

pf::View* LibraryWindowLayout::pane(const std::string& identifier) const {
  pf::View* found = nullptr;
  auto look = [&](pf::View& v) {
    if (!found && v.identifier() == identifier) found = &v;
  };
  // The visit runs on after a match, so the check in look keeps the first view found. The window's
  // tree is searched before the search views. The result is null when no view has the identifier,
  // and the caller does not own it.
  if (root_) root_->visit(look);
  // The search views may be out of the window.
  for (pf::View* v : {simpleSearchView_.get(), advancedSearchView_.get()})
    if (!found && v) v->visit(look);
  return found;
}

bool LibraryWindowLayout::installPaneView(const std::string& identifier,
                                          const pf::Ref<pf::View>& view) {
  pf::View* container = pane(identifier);
  // Checked before the pane is cleared, so a null view or an unknown identifier leaves the old
  // content in place.
  if (!container || !view) return false;
  // The loop runs over a copy, because removing a view changes the container's own list.
  auto old = container->subviews();
  for (auto& v : old)
    v->removeFromSuperview();
  // The new view fills the pane now, and its mask keeps it filled when the pane is resized.
  view->setFrame(container->bounds());
  view->setAutoresizingMask(kFill);
  container->addSubview(view);
  return true;
}
