/*
 * Keeps a toolbar in the first pane of a split view and moves a popup toolbar in and out as the
 * second pane. doTogglePopupToolbar changes the panes and popOpen_, then has layOutStackedBars
 * size them; the delegate methods hold the bars at their size when the split view is resized or a
 * divider is moved.
 */
#include "app/core/Window/ViewToolbarSplitterController.h"

#include "app/core/Window/StackedBarLayout.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Window.h"

namespace {

// One for all controllers: the did-resize handling moves a divider, which resizes again.
bool toolbarSplitterResizing = false;

}  // namespace

void ViewToolbarSplitterController::awakeFromNib() {
  pf::SplitView* split = splitter();
  pf::View* toolbar = toolbar_.get();
  if (!split || split->subviews().empty()) return;
  pf::View& first = *split->subviews().front();
  if (toolbar) {
    toolbar->setFrame(first.bounds());
    first.addSubview(pf::Ref<pf::View>(toolbar));
  }
  popOpen_ = false;
}

void ViewToolbarSplitterController::doTogglePopupToolbar(pf::Object* sender) {
  // Keeps the controller alive should an observer of the notice release it. The notice goes out
  // before anything changes, so observers still see the old state.
  pf::Ref<pf::Object> keep(this);
  pf::NotificationCenter::defaultCenter().post(kTextToolModeNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
  auto* tagged = dynamic_cast<pf::View*>(sender);
  pf::TabView* tabs = popupTab_.get();
  // Taking the popup out of its superview may drop the last other reference to it.
  pf::Ref<pf::View> popup(popupToolbar_.get());
  pf::Ref<pf::SplitView> split(splitter());
  if (popOpen_) {
    // While open on tab 1, a sender with tag 2 switches tabs, tag 1 closes the popup and tag -1
    // changes nothing. A sender that is no view has no tag and closes it.
    if (tagged && tabs && tagged->tag() != tabs->indexOfTabViewItem(tabs->selectedTabViewItem())) {
      if (tagged->tag() >= 0)
        tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(tagged->tag()));
      return;
    }
    if (popup && split) {
      popup->removeFromSuperview();
      popOpen_ = false;
      layOutStackedBars(*split, toolbarSize_);
    }
    return;
  }
  if (popup && split && !split->subviews().empty()) {
    // In as the second pane: the panes after the first are put back behind it.
    auto after = split->subviews();
    // This is a copy, so adding panes below doesn't disturb the loop. From bar, A, B the order
    // becomes bar, A, B, popup, then bar, B, popup, A and finally bar, popup, A, B.
    after.erase(after.begin());
    split->addSubview(popup);
    for (auto& pane : after)
      if (pane != popup) split->addSubview(pane);
    layOutStackedBars(*split, toolbarSize_);
  }
  if (tabs && tagged && tagged->tag() >= 0)
    tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(tagged->tag()));
  popOpen_ = true;
}

long ViewToolbarSplitterController::getPopupToolbarTag() const {
  pf::TabView* tabs = popupTab_.get();
  if (!popOpen_ || !tabs) return -1;
  return tabs->indexOfTabViewItem(tabs->selectedTabViewItem());
}

void ViewToolbarSplitterController::focusSearchField() {
  // Toggling an open popup could close it, hence the check.
  if (!popOpen_) doTogglePopupToolbar(this);
  pf::View* field = searchField();
  pf::View* popup = popupToolbar_.get();
  if (field && popup && popup->window()) (void)popup->window()->makeFirstResponder(field);
}

std::optional<double> ViewToolbarSplitterController::constrainSplitPosition(pf::SplitView& split,
                                                                            double p, long i) {
  // The proposed position p counts only while the popup is open, and then not for the first two
  // dividers.
  if (!popOpen_) return toolbarSize_;
  if (i == 0) return toolbarSize_;
  if (i == 1) return toolbarSize_ + split.dividerThickness();
  return p;
}

std::optional<bool> ViewToolbarSplitterController::shouldAdjustSizeOfSubview(pf::SplitView&,
                                                                             pf::View& pane) {
  // The toolbar is nested inside the first pane, so the test is for descent and not for identity.
  for (pf::View* bar : {toolbar_.get(), popupToolbar_.get()})
    if (bar && bar->isDescendantOf(pane)) return false;
  return true;
}

bool ViewToolbarSplitterController::resizeSubviewsWithOldSize(pf::SplitView& split, pf::Size) {
  // The old size isn't needed: the layout works from the split view as it is now and the bar size.
  layOutStackedBars(split, toolbarSize_);
  return true;
}

void ViewToolbarSplitterController::splitViewDidResizeSubviews(const pf::Notification&) {
  // Moving the divider below resizes the panes again, and this check ends that loop. With a bar of
  // 30 and a divider of 1, the divider is put back only when the split is at least 31 high.
  if (toolbarSplitterResizing) return;
  toolbarSplitterResizing = true;
  // A split too short for the bar keeps it cut at its edge, as the layout left it.
  if (pf::SplitView* split = splitter();
      split && split->bounds().height() >= toolbarSize_ + split->dividerThickness())
    split->setPositionOfDividerAtIndex(toolbarSize_, 0);
  toolbarSplitterResizing = false;
}
