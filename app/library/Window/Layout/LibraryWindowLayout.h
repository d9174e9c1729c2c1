#pragma once

#include <functional>
#include <optional>
#include <string>

#include "pf/Ref.h"
#include "pf/ui/View.h"

namespace pf {
class Window;
class SplitView;
class TabView;
}  // namespace pf
class LibraryWindowLayoutController;
class ListDetailLayoutController;
class SearchBarLayoutController;
class SummaryPreviewLayoutController;

// The panes of a library window and the controllers that divide them:
//   the groups side bar ("groupsPane") beside the tabs of reference lists ("libraryTabs");
//   in a tab, the list column ("referenceListPane") beside the reference detail
//   ("referenceEditorPane"); the list column holds the list toolbar ("libraryListToolbar")
//   above the search bar ("searchViewContainer") and the list ("listViewContainer"); the
//   detail holds the summary ("referenceSummary") above its preview ("referencePreview").
// The named panes are containers: the views that fill them go in with installPaneView.
// The sizes the user gave the panes are kept in the library and given back when it opens.
class LibraryWindowLayout {
 public:
  // The library's stored layout values, by property id.
  struct Store {
    std::function<std::optional<std::string>(int)> read;
    std::function<void(int, const std::string&)> write;
  };

  // Property ids of the values kept in the library.
  static constexpr int kSideBarOpenProperty = 12;
  static constexpr int kSideBarWidthProperty = 14;
  static constexpr int kDetailOpenProperty = 20;
  static constexpr int kDetailWidthProperty = 25;
  static constexpr int kAdvancedSearchProperty = 56;
  static constexpr int kPreviewHeightProperty = 59;
  static constexpr int kPreviewClosedProperty = 60;

  static constexpr double kDefaultSideBarWidth = 300;
  static constexpr double kSideBarMinimum = 128;
  static constexpr double kListMinimum = 496;
  static constexpr double kDetailMinimum = 409;
  static constexpr double kDefaultDetailWidth = 512;
  static constexpr double kDefaultPreviewHeight = 512;
  // The window's least size: the side bar, list and detail at their minimums side by side.
  static constexpr double kMinimumContentWidth = 1033;
  static constexpr double kMinimumContentHeight = 400;
  static constexpr double kListToolbarHeight = 32;

  LibraryWindowLayout();
  ~LibraryWindowLayout();
  LibraryWindowLayout(const LibraryWindowLayout&) = delete;
  LibraryWindowLayout& operator=(const LibraryWindowLayout&) = delete;

  // Builds the panes into the window's content view, below what is at its top edge (the
  // library's heading, `topMargin` high), and puts `listView` (the reference table) into
  // the list pane. Sets the window's least size and the side bar's limits.
  void install(pf::Window& window, pf::View* listView, double topMargin);
  // Gives back the layout kept in the library; a missing or unreadable value keeps the
  // default (side bar 300, detail 512 wide and open, simple search, preview 512 below the top).
  void restore(const Store& store);
  // Keeps the layout in the library.
  void save(const Store& store);

  // The named pane (see above), or null.
  pf::View* pane(const std::string& identifier) const;
  // Fills the named pane with the view (which keeps filling it), replacing what was in it;
  // false when there is no such pane.
  bool installPaneView(const std::string& identifier, const pf::Ref<pf::View>& view);

  LibraryWindowLayoutController* windowLayoutController() const { return windowLayout_.get(); }
  ListDetailLayoutController* listDetailController() const { return listDetail_.get(); }
  SearchBarLayoutController* searchBarController() const { return searchBar_.get(); }
  SummaryPreviewLayoutController* summaryPreviewController() const { return summary_.get(); }
  pf::View* rootView() const { return root_.get(); }

 private:
  void configureSplitters(pf::Window& window);
  void buildListColumn(pf::View& column, pf::View* listView);
  void buildDetail(pf::View& detail);

  pf::Ref<LibraryWindowLayoutController> windowLayout_;
  pf::Ref<ListDetailLayoutController> listDetail_;
  pf::Ref<SearchBarLayoutController> searchBar_;
  pf::Ref<SummaryPreviewLayoutController> summary_;
  pf::Ref<pf::View> root_;
  // Views out of the window while another takes their place (the search views).
  pf::Ref<pf::View> simpleSearchView_;
  pf::Ref<pf::View> advancedSearchView_;
};
