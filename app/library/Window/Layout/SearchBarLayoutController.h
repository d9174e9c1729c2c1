#pragma once

#include <functional>
#include <optional>

#include "app/core/Window/TopBarLayoutController.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/View.h"

// The search bar above a tab's reference list, in a stacked split whose first pane is the
// bar and whose second holds the list: no bar, a one-line simple search (46 points), the
// advanced search grid (as tall as the grid needs), or that grid for an online search. The
// bar cannot be dragged; the list takes what the bar leaves.
class SearchBarLayoutController : public TopBarLayoutController {
 public:
  static constexpr double kSimpleSearchHeight = 46;

  enum SearchMode : long {
    kNoSearch = 0,
    kSimpleSearch = 1,
    kAdvancedSearch = 2,
    kOnlineSearch = 3
  };

  long searchMode() const { return searchMode_; }
  // 0 hides the bar, 1 simple, 2 advanced, 3 online; other values are ignored.
  void setSearchMode(long mode);
  // The last mode chosen for the library itself (1 or 2; 0 before any).
  long librarySearchMode() const { return librarySearchMode_; }
  // The list's display mode: 0 library references (the library's own search mode), 2 an
  // online group (online search); 1, 3, 4 and 5 hide the bar; others are ignored.
  void setDisplayMode(long displayMode);

  void simpleSearch_(pf::Object* sender);
  void advancedSearch_(pf::Object* sender);
  void advancedSearch();
  void showOnlineSearch();
  void hideSearch();
  // The bar height the advanced search needs: the grid's natural height plus the parts of
  // the advanced search view around the grid.
  double calcAdvancedSearchConstraint() const;
  void tableFrameChanged_(pf::Object* sender);

  // Outlets (weak).
  void setSimpleSearchView(pf::View* v) { simpleSearchView_ = pf::Weak<pf::View>(v); }
  void setAdvancedSearchView(pf::View* v) { advancedSearchView_ = pf::Weak<pf::View>(v); }
  void setSearchViewContainer(pf::View* v) { searchViewContainer_ = pf::Weak<pf::View>(v); }
  void setSimpleSearchButton(pf::Button* b) { simpleSearchButton_ = pf::Weak<pf::Button>(b); }
  void setAdvancedSearchButton(pf::Button* b) { advancedSearchButton_ = pf::Weak<pf::Button>(b); }
  void setListViewContainer(pf::View* v) { listViewContainer_ = pf::Weak<pf::View>(v); }
  void setSplitterContainer(pf::View* v) { splitterContainer_ = pf::Weak<pf::View>(v); }
  void setListView(pf::View* v) { listView_ = pf::Weak<pf::View>(v); }
  void setSearchTableView(pf::View* v) { searchTableView_ = pf::Weak<pf::View>(v); }
  void setAdvancedSearchTableScrollView(pf::View* v) {
    advancedSearchTableScrollView_ = pf::Weak<pf::View>(v);
  }
  pf::View* simpleSearchView() const { return simpleSearchView_.get(); }
  pf::View* advancedSearchView() const { return advancedSearchView_.get(); }
  pf::View* searchViewContainer() const { return searchViewContainer_.get(); }
  pf::Button* simpleSearchButton() const { return simpleSearchButton_.get(); }
  pf::View* listViewContainer() const { return listViewContainer_.get(); }
  pf::View* splitterContainer() const { return splitterContainer_.get(); }
  pf::View* listView() const { return listView_.get(); }
  // What clears the tab's search results (the reference list's clearSearchResults).
  void setClearSearchResults(std::function<void()> fn) { clearSearchResults_ = std::move(fn); }
  // Told each time the advanced search shows, before it is laid out.
  void setAdvancedSearchShown(std::function<void()> fn) { advancedSearchShown_ = std::move(fn); }

  std::optional<pf::Rect> effectiveRect(pf::SplitView&, pf::Rect, pf::Rect, long) override {
    return pf::Rect();
  }
  bool resizeSubviewsWithOldSize(pf::SplitView& split, pf::Size oldSize) override;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void setBarHeight(double h);
  void clearResults();
  // The natural height of the grid: its rows for a table, else its frame.
  double searchGridHeight() const;

  long searchMode_ = kNoSearch;
  long librarySearchMode_ = kNoSearch;
  pf::Weak<pf::View> simpleSearchView_;
  pf::Weak<pf::View> advancedSearchView_;
  pf::Weak<pf::View> searchViewContainer_;
  pf::Weak<pf::Button> simpleSearchButton_;
  pf::Weak<pf::Button> advancedSearchButton_;
  pf::Weak<pf::View> listViewContainer_;
  pf::Weak<pf::View> splitterContainer_;
  pf::Weak<pf::View> listView_;
  pf::Weak<pf::View> searchTableView_;
  pf::Weak<pf::View> advancedSearchTableScrollView_;
  std::function<void()> clearSearchResults_;
  std::function<void()> advancedSearchShown_;
};
