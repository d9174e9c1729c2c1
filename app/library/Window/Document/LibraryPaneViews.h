#pragma once

#include "app/library/Window/Document/OZStatusView.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/Sync/SyncStatusViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/RetractionWatchWarningViewController.h"
#include "pf/Ref.h"
#include "pf/ui/Geometry.h"

namespace pf {
class Toolbar;
}
class LibraryListToolbarHost;
class SyncStatusHost;

// The library window's pane views made ready for the window's layout: real frames and
// the identifiers a view-tree dump names them by. The layout puts each in place of its
// placeholder.
class LibraryPaneViews {
 public:
  static constexpr const char* kGroupsViewId = "GroupsView";
  static constexpr const char* kPreviewViewId = "PreviewView";

  // The groups outline, filling frame and following its width and height.
  static pf::Ref<GroupsView> makeGroupsView(pf::Rect frame);
  // The preview text, announced to the style manager for its font.
  static pf::Ref<OZPreviewView> makePreviewView(pf::Rect frame);
  // The status line with its image, text and (hidden) progress bar.
  static pf::Ref<OZStatusView> makeStatusLine(pf::Rect frame);
  // The list's header bar, loaded into the placeholder (it fills it).
  static pf::Ref<LibraryListToolbarController> makeListToolbar(pf::View& placeholder,
                                                               LibraryListToolbarHost* host);
  // The sync status pane, its text view sized to frame.
  static pf::Ref<SyncStatusViewController> makeSyncStatusPane(SyncStatusHost* host, pf::Rect frame);
  static pf::Ref<RetractionWatchWarningViewController> makeRetractionWarning();
  // The window's toolbar: the library's everyday commands, each with its desktop icon,
  // going to the key window's responders.
  static pf::Ref<pf::Toolbar> makeLibraryToolbar();
};
