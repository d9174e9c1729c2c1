#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/library/GroupWindowParams.h"
#include "app/library/Window/Document/LibrarySegmentControl.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"

class LibraryDocument;
class LibraryListToolbarController;
class SearchBarLayoutController;
class LibraryRecordList;
namespace pf {
class MenuItem;
class WindowController;
}  // namespace pf

// The tabs of a library window: one reference list per tab, from 1 to 50, all sharing the
// window's groups pane. It keeps the tab bar, the tab views and the tab menu in step, tells
// the group controller which group the selected tab shows, and gives the document the
// active list, the inactive ones and the open tabs' group ids.
class LibraryTabsController : public pf::Object, public LibrarySegmentControlDelegate {
 public:
  static constexpr long kMaxTabs = 50;
  static constexpr double kHeaderHeight = 24;

  // frame: the area of the window the tabs take, header included.
  explicit LibraryTabsController(pf::Rect frame);
  ~LibraryTabsController() override;

  // The view holding the tab bar, the tab menu, the add button and the tab views.
  pf::View* view() const { return m_view.get(); }
  LibrarySegmentControl* libraryTabsHeader() const { return m_header.get(); }
  pf::PopUpButton* libraryTabsPopup() const { return m_popup.get(); }
  pf::Button* addTabButton() const { return m_addButton.get(); }
  LibraryDocument* document() const { return m_document.get(); }

  // The first tab. False when its list could not be made.
  bool loadRecordListWithDocument_andController(LibraryDocument* document,
                                                pf::WindowController* controller);
  bool addTabWithDocument_andController(LibraryDocument* document,
                                        pf::WindowController* controller);
  void duplicateTabWithDocument_andController_atIndex(LibraryDocument* document,
                                                      pf::WindowController* controller, long index);

  // Actions of the tab bar, its menu and the window's menus.
  void addTab(pf::Object* sender);
  void duplicateTab(pf::Object* sender);
  void closeTab(pf::Object* sender);
  void closeOtherTabs(pf::Object* sender);
  void tabSelected(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);

  bool canAddTab() const { return tabCount() < kMaxTabs; }
  bool canRemoveTab() const { return tabCount() > 1; }
  long tabCount() const { return static_cast<long>(m_items.size()); }
  void closeTabAtIndex(long index);
  bool shouldCloseTabAtIndex(long index);
  long selectedTabIndex() const { return m_selectedItem; }
  // The selected tab's list; null without tabs.
  LibraryRecordList* libraryRecordList() const;
  // The header bar above the lists: it follows the selected tab.
  void setListToolbar(LibraryListToolbarController* bar);
  // The window's one search bar goes with the shown tab's list, as the header bar does.
  void setSearchBarController(SearchBarLayoutController* bar);
  const std::vector<pf::Ref<LibraryRecordList>>& recordLists() const { return m_recordLists; }

  void setCurrentTabTitle(const std::wstring* title);
  void updateHeaders();
  void checkHeaderSizes();
  void updateTabPopup();
  void selectGroupForCurrentTab();
  void updateRenamedTabs(const GroupRenamedParams& params);
  void updateInactiveTabs(const GroupDeletedParams& params);
  // fn gets each inactive tab's group id and title (which it may change); true marks the
  // tab to reload when it becomes active.
  void refreshInactiveTabs(bool (*fn)(const std::string& groupID, std::wstring& title));
  void activateTab(LibraryRecordList* list);
  void activateTabContaingView(pf::View* view);
  // Runs for every list but the selected one, in tab order, until it answers false.
  void forEachInactiveTab(const std::function<bool(LibraryRecordList&)>& block);
  // The group id of every tab in tab order, one per line.
  std::string openTabIds() const;

  // LibrarySegmentControlDelegate
  void segmentControl_requestCloseSegment(LibrarySegmentControl& control, long segment) override;
  void segmentControl_movedSegment_to(LibrarySegmentControl& control, long from, long to) override;

  // A size change of the tab area.
  void tabViewResized();

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void bindListToolbar();
  pf::Ref<pf::View> makeTabItem(LibraryRecordList& list);
  void selectItem(long index);
  void tabWillBeDeactivated(LibraryRecordList& list);
  void tabDidBecomeActive(LibraryRecordList& list);
  void tabCountChanged();
  // Selects a group through the group controller; 0 without one.
  std::int64_t askGroupController(const SelectGroupByIDParams& select);

  pf::Ref<pf::View> m_view;
  pf::Ref<LibrarySegmentControl> m_header;
  pf::Ref<pf::PopUpButton> m_popup;
  pf::Ref<pf::Button> m_addButton;
  pf::Ref<pf::View> m_tabArea;
  std::vector<pf::Ref<pf::View>> m_items;
  std::vector<pf::Ref<LibraryRecordList>> m_recordLists;
  long m_selectedItem = -1;
  bool m_resizing = false;
  pf::Weak<LibraryDocument> m_document;
  pf::Weak<LibraryListToolbarController> m_listToolbar;
  pf::Weak<SearchBarLayoutController> m_searchBar;
  pf::Weak<pf::WindowController> m_windowController;
};
