/*
 * Splits a tab between the list and a detail pane that can be closed and opened again at the same
 * divider position. viewDidLoad makes the items in a fixed order, list then detail, and listItem
 * and detailItem find them by that index. Everything about the detail's width goes through
 * savedSize_, which is a divider position, that is the list's width, and not the width of the
 * detail itself. Closing stores it, opening applies it, and setDetailWidth converts a width into
 * it.
 */
#include "app/library/Window/Layout/ListDetailLayoutController.h"

#include <algorithm>

#include "app/library/Window/Layout/OZSplitView.h"
#include "pf/MethodTable.h"

ListDetailLayoutController::ListDetailLayoutController() : pf::SplitViewController(true) {}

void ListDetailLayoutController::loadView() {
  OZSplitView::loadInto(*this, true);
}

void ListDetailLayoutController::viewDidLoad() {
  if (list_ && detail_) {
    auto listPane = pf::make<pf::SplitViewItem>(list_);
    auto detailPane = pf::make<pf::SplitViewItem>(detail_);
    detailPane->setCanCollapse(true);
    addSplitViewItem(listPane);
    addSplitViewItem(detailPane);
  }
  pf::SplitViewController::viewDidLoad();
}

pf::SplitViewItem* ListDetailLayoutController::listItem() const {
  return splitViewItems().size() >= 1 ? splitViewItems()[0].get() : nullptr;
}

pf::SplitViewItem* ListDetailLayoutController::detailItem() const {
  return splitViewItems().size() >= 2 ? splitViewItems()[1].get() : nullptr;
}

double ListDetailLayoutController::listWidth() const {
  pf::SplitViewItem* item = listItem();
  pf::ViewController* vc = item ? item->viewController() : nullptr;
  return vc && vc->view() ? vc->view()->frame().width() : 0;
}

void ListDetailLayoutController::setThicknessLimits_minimumReferenceEditThickness(
    double listMinimum, double detailMinimum) {
  if (pf::SplitViewItem* item = listItem()) item->setMinimumThickness(listMinimum);
  if (pf::SplitViewItem* item = detailItem()) item->setMinimumThickness(detailMinimum);
}

bool ListDetailLayoutController::detailIsOpen() const {
  pf::SplitViewItem* item = detailItem();
  return item && !item->isCollapsed();
}

// The pane has to be uncollapsed before the divider is moved to the saved place. An open pane is
// left alone, so a second call doesn't undo a divider the user has since dragged.
void ListDetailLayoutController::openDetail() {
  pf::SplitViewItem* item = detailItem();
  if (!item || !item->isCollapsed()) return;
  item->setCollapsed(false);
  if (pf::SplitView* split = splitView()) split->setPositionOfDividerAtIndex(savedSize_, 0);
}

void ListDetailLayoutController::closeDetail() {
  pf::SplitViewItem* item = detailItem();
  if (!item || item->isCollapsed()) return;
  // Read before collapsing: afterwards the list fills the freed space and its width no longer
  // tells where the divider was.
  savedSize_ = listWidth();
  item->setCollapsed(true);
}

double ListDetailLayoutController::dividerThickness() {
  pf::SplitView* split = splitView();
  return split ? split->dividerThickness() : 0;
}

// The divider position counts from the left edge, so it is what remains after the detail and the
// divider. In a split 1000 wide with a divider of 1, a detail of 400 gives 599, and
// detailWidthForDividerPosition turns 599 back into 400. The result holds only for the split's
// present width.
double ListDetailLayoutController::dividerPositionForDetailWidth(double width) {
  pf::SplitView* split = splitView();
  return split ? split->frame().width() - (split->dividerThickness() + width) : 0;
}

double ListDetailLayoutController::detailWidthForDividerPosition(double position) {
  pf::SplitView* split = splitView();
  return split ? split->frame().width() - (split->dividerThickness() + position) : 0;
}

// While the detail is closed only the position is stored, and openDetail applies it later.
void ListDetailLayoutController::setDetailWidth(double width) {
  savedSize_ = dividerPositionForDetailWidth(width);
  if (detailIsOpen())
    if (pf::SplitView* split = splitView()) split->setPositionOfDividerAtIndex(savedSize_, 0);
}

// For a closed detail this is the width it would have if opened now. If the split has grown from
// 1000 to 1200 since 599 was saved, it gives 600 and no longer 400.
double ListDetailLayoutController::detailWidth() {
  return detailWidthForDividerPosition(detailIsOpen() ? listWidth() : savedSize_);
}

long ListDetailLayoutController::detailActiveTab() const {
  pf::SegmentedControl* tabs = detailTabs();
  return tabs ? tabs->selectedSegment() : -1;
}

// Counts the detail's minimum even while it is collapsed. Negative minimums count as 0. Minimums
// of 496 and 409 with a divider of 1 give 906.
double ListDetailLayoutController::minimumThickness() {
  pf::SplitViewItem* list = listItem();
  pf::SplitViewItem* detail = detailItem();
  return (list ? std::max(0.0, list->minimumThickness()) : 0) + dividerThickness() +
         (detail ? std::max(0.0, detail->minimumThickness()) : 0);
}

double ListDetailLayoutController::maximumDetailsThickness() {
  pf::SplitView* split = splitView();
  pf::SplitViewItem* list = listItem();
  if (!split) return 0;
  return split->bounds().width() -
         ((list ? std::max(0.0, list->minimumThickness()) : 0) + dividerThickness());
}

// Built on the first call and then shared, so that both actions can be reached by name as well as
// by direct call.
const pf::MethodTable& ListDetailLayoutController::classMethods() {
  static const auto table =
      pf::MethodTable::of<ListDetailLayoutController>(pf::Object::classMethods())
          .action("openDetail:", &ListDetailLayoutController::openDetail)
          .action("closeDetail:", &ListDetailLayoutController::closeDetail);
  return table;
}

const pf::MethodTable& ListDetailLayoutController::methods() const {
  return classMethods();
}
