/*
 * Divides the library window between a side bar pane and a tab pane. The two child controllers
 * must be set before the view loads, because viewDidLoad makes the split items from them just
 * once. The size and limit methods work on those items or on the split view, and without them they
 * do nothing or give 0. The list-detail and search bar controllers are held weakly, so they must
 * be kept alive elsewhere.
 */
#include "app/library/Window/Layout/LibraryWindowLayoutController.h"

#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/Layout/OZSplitView.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"

LibraryWindowLayoutController::LibraryWindowLayoutController() : pf::SplitViewController(true) {}

void LibraryWindowLayoutController::loadView() {
  OZSplitView::loadInto(*this, true);
}

void LibraryWindowLayoutController::setListDetailController(ListDetailLayoutController* c) {
  listDetail_ = pf::Weak<ListDetailLayoutController>(c);
}

void LibraryWindowLayoutController::setSearchBarController(SearchBarLayoutController* c) {
  searchBar_ = pf::Weak<SearchBarLayoutController>(c);
}

void LibraryWindowLayoutController::viewDidLoad() {
  if (groups_ && tabs_) {
    auto side = pf::make<pf::SplitViewItem>(groups_);
    auto area = pf::make<pf::SplitViewItem>(tabs_);
    // Set relative to the tab area's priority, so the side bar stays one step firmer whatever the
    // default is.
    side->setHoldingPriority(area->holdingPriority() + 1);
    addSplitViewItem(side);
    addSplitViewItem(area);
  }
  pf::SplitViewController::viewDidLoad();
}

// Relies on viewDidLoad adding the side bar first; null until then.
pf::SplitViewItem* LibraryWindowLayoutController::sideBarItem() const {
  return splitViewItems().empty() ? nullptr : splitViewItems().front().get();
}

void LibraryWindowLayoutController::setThicknessLimits_maximumThickness(double minimum,
                                                                        double maximum) {
  if (pf::SplitViewItem* side = sideBarItem()) {
    side->setMinimumThickness(minimum);
    side->setMaximumThickness(maximum);
  }
}

double LibraryWindowLayoutController::dividerThickness() {
  pf::SplitView* split = splitView();
  return split ? split->dividerThickness() : 0;
}

void LibraryWindowLayoutController::setSideBarSize(double size) {
  if (pf::SplitView* split = splitView()) split->setPositionOfDividerAtIndex(size, 0);
}

double LibraryWindowLayoutController::sideBarSize() {
  pf::SplitViewItem* side = sideBarItem();
  pf::ViewController* vc = side ? side->viewController() : nullptr;
  return vc && vc->view() ? vc->view()->frame().width() : 0;
}
