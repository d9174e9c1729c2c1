#pragma once

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/SplitViewController.h"

class ListDetailLayoutController;
class SearchBarLayoutController;

// The library window's outer split: the groups side bar beside the tabbed area of reference
// lists. The side bar holds its width more firmly than the tab area, so a resized window
// changes the tab area; it is never closed.
class LibraryWindowLayoutController : public pf::SplitViewController {
 public:
  LibraryWindowLayoutController();

  // Its split view draws the window's dividing-line colour.
  void loadView() override;

  pf::ViewController* groupsContainerViewController() const { return groups_.get(); }
  void setGroupsContainerViewController(const pf::Ref<pf::ViewController>& vc) { groups_ = vc; }
  pf::ViewController* groupTabViewController() const { return tabs_.get(); }
  void setGroupTabViewController(const pf::Ref<pf::ViewController>& vc) { tabs_ = vc; }
  ListDetailLayoutController* listDetailController() const { return listDetail_.get(); }
  void setListDetailController(ListDetailLayoutController* c);
  SearchBarLayoutController* searchBarController() const { return searchBar_.get(); }
  void setSearchBarController(SearchBarLayoutController* c);

  // Items [side bar, tab area], the side bar one holding priority above the tab area.
  void viewDidLoad() override;
  void setThicknessLimits_maximumThickness(double minimum, double maximum);
  double dividerThickness();
  void setSideBarSize(double size);
  double sideBarSize();
  bool barIsOpen() const { return true; }
  void openSideBar() {}
  void closeSideBar() {}

 private:
  pf::SplitViewItem* sideBarItem() const;

  pf::Ref<pf::ViewController> groups_;
  pf::Ref<pf::ViewController> tabs_;
  pf::Weak<ListDetailLayoutController> listDetail_;
  pf::Weak<SearchBarLayoutController> searchBar_;
};
