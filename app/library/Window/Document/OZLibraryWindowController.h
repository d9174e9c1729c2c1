#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/library/Window/Document/OZStatusView.h"
#include "pf/Notification.h"
#include "pf/Weak.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

class LibraryDocument;
class LibraryListToolbarController;
class LibraryRecordList;
class LibraryWindowLayout;
class SearchTableController;

// The controller of a library window and its delegate: closing the window first asks the
// library document whether it may close, and tells it once the close is certain. Once the
// document has set the window up it divides the window into its panes and gives them the
// sizes kept in the library; it keeps them in the library when the library closes.
class OZLibraryWindowController : public pf::WindowController, public pf::WindowDelegate {
 public:
  explicit OZLibraryWindowController(const pf::Ref<pf::Window>& window);
  ~OZLibraryWindowController() override;

  std::optional<bool> windowShouldClose(pf::Window& window) override;

  // The window's panes; null until the document has set the window up.
  LibraryWindowLayout* layout() const { return m_layout.get(); }
  // Along the window's foot, below the panes; null before the layout stands.
  OZStatusView* statusLine() const { return m_statusLine.get(); }
  // The detail pane shows the quick-edit panel of that list (the active tab's).
  void showQuickEditOf(LibraryRecordList& list);
  // The search panel of the advanced search bar: the criteria table of the tab shown.
  SearchTableController* searchTable() const { return m_searchTable.get(); }
  // Each tab keeps the criteria of its own search: the panel shows that list's table (made
  // at the tab's first showing).
  void showSearchTableOf(LibraryRecordList& list);

  // The File menu's close items follow the window that is key or main.
  void windowDidBecomeKey(const pf::Notification& n) override;
  void windowDidResignKey(const pf::Notification& n) override;
  void windowDidBecomeMain(const pf::Notification& n) override;
  void windowDidResignMain(const pf::Notification& n) override;

  // Zoom fills the whole area the screen offers; full screen hides the toolbar and the
  // menu bar, and the panes take the heading's place while it lasts.
  std::optional<pf::Rect> windowWillUseStandardFrame_defaultFrame(
      pf::Window& window, const pf::Rect& defaultFrame) override;
  std::optional<unsigned> window_willUseFullScreenPresentationOptions(pf::Window& window,
                                                                      unsigned proposed) override;
  void windowWillEnterFullScreen(const pf::Notification& n) override;
  void windowWillExitFullScreen(const pf::Notification& n) override;

 private:
  void installSearchPanel(LibraryDocument& library);
  void installStatusLine();
  void installLayout();
  void saveLayout();

  std::unique_ptr<LibraryWindowLayout> m_layout;
  pf::Ref<OZStatusView> m_statusLine;
  pf::Ref<LibraryListToolbarController> m_listToolbar;
  pf::Ref<SearchTableController> m_searchTable;
  std::vector<std::pair<pf::Weak<LibraryRecordList>, pf::Ref<SearchTableController>>>
      m_searchTables;
  pf::Weak<pf::View> m_searchGrid;
  pf::Weak<pf::View> m_searchPanel;
  void adjustFileMenu(bool active);
};
