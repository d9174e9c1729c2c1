#include "app/library/Window/LibraryPaneViews.h"

pf::Ref<GroupsView> LibraryPaneViews::makeGroupsView(pf::Rect frame) {
  auto view = pf::make<GroupsView>(frame);
  view->setIdentifier(kGroupsViewId);
  view->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  return view;
}

pf::Ref<OZPreviewView> LibraryPaneViews::makePreviewView(pf::Rect frame) {
  auto view = OZPreviewView::create<OZPreviewView>(frame);
  view->setIdentifier(kPreviewViewId);
  view->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  return view;
}

pf::Ref<OZStatusView> LibraryPaneViews::makeStatusLine(pf::Rect frame) {
  auto status = OZStatusView::makeStatusLine(frame);
  status->setAutoresizingMask(pf::View::WidthSizable);
  return status;
}

pf::Ref<LibraryListToolbarController> LibraryPaneViews::makeListToolbar(
    pf::View& placeholder, LibraryListToolbarHost* host) {
  auto bar = pf::make<LibraryListToolbarController>(host);
  bar->setPlaceholder(&placeholder);
  (void)bar->view();
  return bar;
}

pf::Ref<SyncStatusViewController> LibraryPaneViews::makeSyncStatusPane(SyncStatusHost* host,
                                                                       pf::Rect frame) {
  auto pane = pf::make<SyncStatusViewController>(host);
  if (pf::View* view = pane->view()) view->setFrame(frame);
  return pane;
}

pf::Ref<RetractionWatchWarningViewController> LibraryPaneViews::makeRetractionWarning() {
  auto warning = pf::make<RetractionWatchWarningViewController>();
  (void)warning->view();
  return warning;
}
