/*
 * Runs the tabs of a library window: each tab is a view, a record list and a segment of the tab
 * bar, held at the same index in three places that have to change together. Presses on the bar and
 * choices in the menu meet in tabSelected, which retires the old list, shows the new view, selects
 * its group and then activates the new list. Opening and closing follow the same pattern of
 * deactivating before the index changes and activating after it. One search bar and one list
 * toolbar are shared and handed to whichever list is shown. Label and count changes end in
 * checkHeaderSizes, which also rebuilds the menu.
 */
#include "app/library/Window/Document/LibraryTabsController.h"

#include "app/library/Window/Layout/SearchBarLayoutController.h"

#include <algorithm>
#include <cmath>

#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Window/OZNotifyingWindow.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/Event.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace {

constexpr double kTabMenuWidth = 40;
constexpr double kAddButtonWidth = 24;

// The tab bar runs along the top edge of the tabs' view (y grows upwards).
double tabBarTop(const pf::Rect& frame) {
  // A view lower than the bar would give a negative position; it is held at 0, which leaves the
  // tab area no height.
  return std::max(0.0, frame.size.height - LibraryTabsController::kHeaderHeight);
}

}  // namespace

// Builds the one-tab layout. In a view 600 wide the add button starts at 600 - 24 = 576 and the
// header fills the 576 points before it. The hidden menu already has its place at 560, beneath the
// same right edge, and updateTabPopup makes room for it when a second tab opens.
LibraryTabsController::LibraryTabsController(pf::Rect frame)
    : m_view(pf::make<pf::View>(frame)),
      m_header(pf::make<LibrarySegmentControl>(
          pf::Rect(0, tabBarTop(frame), frame.size.width - kAddButtonWidth - kTabMenuWidth - 1,
                   kHeaderHeight))),
      m_popup(pf::make<pf::PopUpButton>(pf::Rect(frame.size.width - kTabMenuWidth, tabBarTop(frame),
                                                 kTabMenuWidth, kHeaderHeight))),
      m_addButton(pf::make<pf::Button>(pf::Rect(frame.size.width - kAddButtonWidth,
                                                tabBarTop(frame), kAddButtonWidth, kHeaderHeight),
                                       pf::String(u"+"))),
      m_tabArea(pf::make<pf::View>(pf::Rect(0, 0, frame.size.width, tabBarTop(frame)))) {
  // With one tab the menu is hidden and the header reaches the add button.
  m_header->setFrame(
      pf::Rect(0, tabBarTop(frame), frame.size.width - kAddButtonWidth, kHeaderHeight));
  // The bar stays along the top edge as the tabs' view is resized; the tabs fill the rest.
  m_header->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  // The left margin gives way on resizing, so the menu and the add button keep to the right edge
  // while the header takes up the change in width.
  m_popup->setAutoresizingMask(pf::View::MinXMargin | pf::View::MinYMargin);
  m_addButton->setAutoresizingMask(pf::View::MinXMargin | pf::View::MinYMargin);
  m_tabArea->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  // Close and move requests arrive through the delegate, selection through the target and action.
  m_header->setDelegate(this);
  m_header->setTarget(this);
  m_header->setAction("tabSelected:");
  m_popup->setTarget(this);
  m_popup->setAction("tabSelected:");
  // This title keeps position 0 of the menu, so the tab at index i is menu item i + 1 throughout.
  m_popup->addItemWithTitle(pf::String(u"Tabs"));
  m_popup->setHidden(true);
  m_addButton->setTarget(this);
  m_addButton->setAction("addTab:");
  m_view->addSubviews({m_header, m_popup, m_addButton, m_tabArea});
}

LibraryTabsController::~LibraryTabsController() = default;

// Goes by m_selectedItem, the tab whose view is shown, and not by the bar's selection, which may
// already have moved on. That lets tabSelected still find the list being left.
LibraryRecordList* LibraryTabsController::libraryRecordList() const {
  if (m_recordLists.empty() || m_selectedItem < 0 ||
      m_selectedItem >= static_cast<long>(m_recordLists.size()))
    return nullptr;
  return m_recordLists[static_cast<std::size_t>(m_selectedItem)].get();
}

// The list's table is fitted to the tab's view and resizes with it. A list without a table gives
// an empty view.
pf::Ref<pf::View> LibraryTabsController::makeTabItem(LibraryRecordList& list) {
  auto item = pf::make<pf::View>(pf::Rect(pf::Point{}, m_tabArea->bounds().size));
  item->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  if (OZLibraryView* table = list.tableView()) {
    table->setFrame(item->bounds());
    table->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    item->addSubview(pf::Ref<pf::View>(table));
  }
  return item;
}

// Switches what is visible and moves the shared bars, nothing more: it saves nothing and sends no
// activation. Callers do that around it and set the bar's segment themselves.
void LibraryTabsController::selectItem(long index) {
  m_selectedItem = index;
  for (long i = 0; i < tabCount(); ++i)
    m_items[static_cast<std::size_t>(i)]->setHidden(i != index);
  bindListToolbar();
}

void LibraryTabsController::setListToolbar(LibraryListToolbarController* bar) {
  m_listToolbar = pf::Weak<LibraryListToolbarController>(bar);
  // Binding again here lets the toolbar and the search bar be set in any order, before or after
  // the first tab is loaded.
  bindListToolbar();
}

void LibraryTabsController::setSearchBarController(SearchBarLayoutController* bar) {
  m_searchBar = pf::Weak<SearchBarLayoutController>(bar);
  bindListToolbar();
}

void LibraryTabsController::bindListToolbar() {
  // The one header bar counts what the shown tab's list shows; the one search bar follows
  // what it shows.
  LibraryRecordList* active = libraryRecordList();
  if (pf::Ref<SearchBarLayoutController> search = m_searchBar.lock()) {
    // The other lists let go first, so that two lists do not hold the one bar at the same time.
    for (const auto& list : m_recordLists)
      if (list.get() != active) list->setSearchBarController(nullptr);
    if (active) active->setSearchBarController(search.get());
  }
  pf::Ref<LibraryListToolbarController> bar = m_listToolbar.lock();
  if (!bar) return;
  for (const auto& list : m_recordLists)
    if (list.get() != active) list->setListToolbar(nullptr);
  if (active) active->setListToolbar(bar.get());
}

// Sets up the first tab, which is why the segment count is set to 1 instead of being raised. It
// expects no tabs yet. The document and controller are remembered even when a null document makes
// it fail.
bool LibraryTabsController::loadRecordListWithDocument_andController(
    LibraryDocument* document, pf::WindowController* controller) {
  m_document = pf::Weak<LibraryDocument>(document);
  m_windowController = pf::Weak<pf::WindowController>(controller);
  if (!document) return false;
  auto list = pf::make<LibraryRecordList>(document);
  pf::Ref<pf::View> item = makeTabItem(*list);
  m_tabArea->addSubview(item);
  m_items.push_back(item);
  m_recordLists.push_back(list);
  m_header->setSegmentCount(1);
  m_header->setSelectedSegment(0);
  selectItem(0);
  updateHeaders();
  return true;
}

// Opens an empty tab at the end and shows it. The new tab has no group yet; addTab and
// duplicateTabWithDocument_andController_atIndex choose one afterwards.
bool LibraryTabsController::addTabWithDocument_andController(LibraryDocument* document,
                                                             pf::WindowController* controller) {
  if (!document) return false;
  auto list = pf::make<LibraryRecordList>(document);
  pf::Ref<pf::View> item = makeTabItem(*list);
  m_tabArea->addSubview(item);
  m_items.push_back(item);
  m_header->setSegmentCount(m_header->segmentCount() + 1);
  // Has to come before selectItem, after which libraryRecordList would answer with the new list
  // and the old one would stay registered with the window.
  if (LibraryRecordList* active = libraryRecordList()) tabWillBeDeactivated(*active);
  m_recordLists.push_back(list);
  selectItem(tabCount() - 1);
  m_windowController = pf::Weak<pf::WindowController>(controller);
  // Setting the segment sends no action, so tabSelected does not run and the switch is not done
  // twice.
  m_header->setSelectedSegment(m_header->segmentCount() - 1);
  checkHeaderSizes();
  // The window's panel and commands go with the new tab's list from now on.
  tabDidBecomeActive(*list);
  tabCountChanged();
  return true;
}

void LibraryTabsController::duplicateTabWithDocument_andController_atIndex(
    LibraryDocument* document, pf::WindowController* controller, long index) {
  if (index < 0 || index >= static_cast<long>(m_recordLists.size())) return;
  // Holds the copied list itself, as the work below changes the list of tabs and the shown index.
  pf::Ref<LibraryRecordList> copied = m_recordLists[static_cast<std::size_t>(index)];
  if (!addTabWithDocument_andController(document, controller)) return;
  // A copy of the tab's details, so that choosing the group below cannot change the id and title
  // still to be used.
  const TabInfo source = copied->tabInfo();
  if (document && document->getGroupController()) {
    SelectGroupByIDParams select{source.strID, SelectGroupByIDParams::kRevealAndClick};
    (void)askGroupController(select);
  }
  // The title goes to the bar's selected segment, which is the new tab since it was added.
  setCurrentTabTitle(&source.strLabel);
  // The new tab takes over what the copied one shows and how: its order, selection, scroll,
  // search and highlight.
  LibraryRecordList* fresh = libraryRecordList();
  if (!fresh) return;
  // Set here as well, so that the new tab carries the group's id when there is no group controller
  // to choose it.
  fresh->tabInfo().strID = source.strID;
  fresh->clone(*copied);
}

// Sends the request synchronously: the message holds the address of select, which must stay alive
// until AcceptMessage returns. Without a group controller the answer is 0, which
// tabDidBecomeActive takes as not shown.
std::int64_t LibraryTabsController::askGroupController(const SelectGroupByIDParams& select) {
  LibraryDocument* document = m_document.get();
  Controller::CGeneralController* groups = document ? document->getGroupController() : nullptr;
  if (!groups) return 0;
  HVServices::ParameterVector v = Controller::SelectGroupByIdMsg{&select}.Pack();
  return groups->AcceptMessage(Controller::SelectGroupByIdMsg::kCode, &v);
}

void LibraryTabsController::addTab(pf::Object*) {
  if (!canAddTab()) return;
  LibraryDocument* shown = m_document.get();
  if (shown && !shown->getGroupController() && m_header->selectedSegment() >= 0) {
    // Without the groups pane no group would show in the new tab, which would stay empty
    // and untitled: it starts as a copy of the shown one.
    duplicateTabWithDocument_andController_atIndex(shown, m_windowController.get(),
                                                   m_header->selectedSegment());
    return;
  }
  if (!addTabWithDocument_andController(m_document.get(), m_windowController.get())) return;
  // A new tab shows the group a newly opened library shows.
  if (LibraryDocument* document = m_document.get()) document->showFirstGroup();
}

// Copies the tab under the last right click, or else the selected one, or opens a plain tab when
// there is neither. The right click is forgotten after the copy, so that the next command does not
// act on it.
void LibraryTabsController::duplicateTab(pf::Object* sender) {
  if (!canAddTab()) return;
  long index = m_header->rightClickedSegment();
  if (index < 0) index = m_header->selectedSegment();
  if (index < 0) {
    addTab(sender);
    return;
  }
  duplicateTabWithDocument_andController_atIndex(m_document.get(), m_windowController.get(), index);
  m_header->setRightClickedSegment(-1);
}

void LibraryTabsController::closeTab(pf::Object*) {
  if (!canRemoveTab()) return;
  long index = m_header->rightClickedSegment();
  if (index < 0) index = m_header->selectedSegment();
  if (index >= 0) closeTabAtIndex(index);
}

// Gives the tab's quick edit panel the chance to save its changes; a false answer from the panel
// keeps the tab open. A tab without a panel may close.
bool LibraryTabsController::shouldCloseTabAtIndex(long index) {
  if (index < 0 || index >= static_cast<long>(m_recordLists.size())) return false;
  OZQuickEditController* panel =
      m_recordLists[static_cast<std::size_t>(index)]->quickEditController();
  return !panel || panel->saveIfChanged_withCancel(false, true);
}

// Checks everything before changing anything, so a refusal leaves the tabs as they were. The view
// and the list are then removed together, and the bar follows.
void LibraryTabsController::closeTabAtIndex(long a) {
  if (a < 0 || a >= tabCount() || !canRemoveTab() || !shouldCloseTabAtIndex(a)) return;
  // Keeps this object alive to the end of the method, whatever the calls below release.
  pf::Ref<pf::Object> keep(this);
  const long c = m_header->selectedSegment();
  // Done while the index still points at the closing list and its view is in the window.
  if (a == c) tabWillBeDeactivated(*m_recordLists[static_cast<std::size_t>(a)]);
  m_items[static_cast<std::size_t>(a)]->removeFromSuperview();
  m_items.erase(m_items.begin() + a);
  // This handle keeps the list alive after it leaves the vector, so that close can still be called
  // on it.
  pf::Ref<LibraryRecordList> closed = m_recordLists[static_cast<std::size_t>(a)];
  m_recordLists.erase(m_recordLists.begin() + a);
  closed->close();
  // Closing at or before the selected tab moves the index down by one. With tab 2 selected,
  // closing 0 gives 1, so the same tab stays shown; closing 2 also gives 1, its left neighbour;
  // closing 3 leaves 2. Closing a selected tab 0 keeps 0, which is now the tab that followed it.
  const long e = (c >= a && c > 0) ? c - 1 : c;
  selectItem(e);
  // Shrinking the bar drops its last segment, not the closed one, so updateHeaders has to write
  // the labels again from the lists.
  m_header->setSegmentCount(m_header->segmentCount() - 1);
  m_header->setSelectedSegment(e);
  updateHeaders();
  // Closing a hidden tab leaves the shown list in charge, so the group and the activation change
  // just when the shown tab was closed.
  if (a == c) {
    selectGroupForCurrentTab();
    if (LibraryRecordList* active = libraryRecordList()) tabDidBecomeActive(*active);
  }
  tabCountChanged();
}

// Asks each of the other tabs before closing any, so one refusal keeps them all open, though
// panels asked earlier may have saved by then. The tab that stays is the one last right-clicked.
void LibraryTabsController::closeOtherTabs(pf::Object*) {
  const long k = m_header->rightClickedSegment();
  for (long i = 0; i < tabCount(); ++i)
    if (i != k && !shouldCloseTabAtIndex(i)) return;
  if (k < 0 || k >= tabCount()) return;
  // These handles carry the kept tab over while both vectors are replaced.
  pf::Ref<LibraryRecordList> kept = m_recordLists[static_cast<std::size_t>(k)];
  pf::Ref<pf::View> keptItem = m_items[static_cast<std::size_t>(k)];
  for (long i = 0; i < tabCount(); ++i) {
    if (i == k) continue;
    m_items[static_cast<std::size_t>(i)]->removeFromSuperview();
    m_recordLists[static_cast<std::size_t>(i)]->close();
  }
  m_recordLists = {kept};
  m_items = {keptItem};
  selectItem(0);
  m_header->setSegmentCount(1);
  m_header->setSelectedSegment(0);
  // The remaining tab now has index 0, so the old right-click index no longer names it.
  m_header->setRightClickedSegment(-1);
  updateHeaders();
  selectGroupForCurrentTab();
  tabDidBecomeActive(*kept);
  tabCountChanged();
}

// Handles both the bar and the menu, told apart by the sender; any sender other than the menu,
// null included, means the bar. The menu's index is one higher because of its title, so item 3 is
// tab 2. The other control is brought into step before the switch.
void LibraryTabsController::tabSelected(pf::Object* sender) {
  long index = 0;
  if (sender && sender == m_popup.get()) {
    index = m_popup->indexOfSelectedItem() - 1;
    m_header->setSelectedSegment(index);
  } else {
    index = m_header->selectedSegment();
    m_popup->selectItemAtIndex(index + 1);
  }
  // Pressing the tab already shown stops here, so its list is not deactivated and activated for
  // nothing.
  if (index < 0 || index >= tabCount() || index == m_selectedItem) return;
  // The order matters: the old list is reached through m_selectedItem, which selectItem
  // overwrites, and the group is chosen before the new list is activated.
  if (LibraryRecordList* active = libraryRecordList()) tabWillBeDeactivated(*active);
  selectItem(index);
  selectGroupForCurrentTab();
  tabDidBecomeActive(*m_recordLists[static_cast<std::size_t>(index)]);
}

bool LibraryTabsController::validateMenuItem(pf::MenuItem& item) {
  // A control-click opens the tab bar's menu: it acts on the segment under the click.
  const pf::Event* event = pf::Application::shared().currentEvent();
  if (event && event->type == pf::EventType::LeftMouseDown && m_header->window()) {
    const pf::Point local = m_header->convertPointFrom(pf::Point{event->x, event->y}, nullptr);
    // A click outside the segments stores -1, and the commands then fall back on the selected tab
    // or find none.
    m_header->setRightClickedSegment(m_header->segmentForPoint(local));
  }
  const pf::Selector action = item.action();
  if (action == pf::Selector("closeTab:") || action == pf::Selector("closeOtherTabs:"))
    return canRemoveTab();
  // The tab menu's items act through the menu's own action.
  if (action == pf::Selector("tabSelected:") || item.menu() == m_popup->menu()) {
    // The tick is set during validation, so the menu marks the selected tab each time its items
    // are checked.
    const bool selected = m_popup->selectedItem() == &item;
    item.setState(selected ? 1 : 0);
    return selected;
  }
  return true;
}

// Stores the title in two places: the tab's details, from which updateHeaders restores labels, and
// the selected segment. A null title, or one that can't be converted, shows as empty.
void LibraryTabsController::setCurrentTabTitle(const std::wstring* title) {
  const long segment = m_header->selectedSegment();
  const std::wstring text = title ? *title : std::wstring();
  if (segment >= 0 && segment < static_cast<long>(m_recordLists.size()))
    m_recordLists[static_cast<std::size_t>(segment)]->tabInfo().strLabel = text;
  m_header->setLabel_forSegment(pf::String::fromWide(text).value_or(pf::String()), segment);
  checkHeaderSizes();
}

// Copies the titles from the lists to the segments. The loop stops at the shorter of the two, as
// the counts can differ for a moment while tabs are added or removed.
void LibraryTabsController::updateHeaders() {
  for (long i = 0; i < m_header->segmentCount() && i < static_cast<long>(m_recordLists.size()); ++i)
    m_header->setLabel_forSegment(
        pf::String::fromWide(m_recordLists[static_cast<std::size_t>(i)]->tabInfo().strLabel)
            .value_or(pf::String()),
        i);
  checkHeaderSizes();
}

void LibraryTabsController::checkHeaderSizes() {
  const long n = m_header->segmentCount();
  if (n > 0) {
    // Each segment gives up one point for the gap beside it: 576 points for 3 tabs makes 576 / 3 -
    // 1 = 191 each, and 3 times 191 plus 3 gaps is 576 again. Rounding down keeps the row inside
    // the bar.
    const double width = std::floor(m_header->bounds().size.width / static_cast<double>(n) - 1);
    for (long i = 0; i < n; ++i)
      m_header->setWidth_forSegment(width, i);
  }
  updateTabPopup();
}

// Rebuilds the menu from the bar's labels, then shows or hides it as the count passes two. Hiding
// or showing changes the header's width, so the sizes are worked out once more.
void LibraryTabsController::updateTabPopup() {
  // Held across removeAllItems, so that the title item can be put back at position 0.
  pf::Ref<pf::MenuItem> first(m_popup->itemAtIndex(0));
  m_popup->removeAllItems();
  if (first) m_popup->menu()->addItem(first);
  for (long i = 0; i < m_header->segmentCount(); ++i) {
    pf::String label = m_header->labelForSegment(i);
    // A tab with no group's name yet shows the whole library: it goes by the library's.
    if (label.empty() && m_document.get()) label = m_document.get()->displayName();
    // The menu's titles are unique: tabs of one name are told apart by their place.
    pf::String unique = label;
    // Three tabs called Books are listed as Books, Books 2 and Books 3. The title item is searched
    // too, so a tab called Tabs is listed as Tabs 2. The bar's own labels stay unnumbered.
    for (long n = 2; m_popup->indexOfItemWithTitle(unique) >= 0; ++n)
      unique = pf::String::literal(label.displayUtf8() + " " + std::to_string(n));
    m_popup->menu()->addItemWithTitle(unique);
  }
  m_popup->selectItemAtIndex(m_header->selectedSegment() + 1);
  // During a resize the frames are left to the autoresizing masks; just the menu's items are
  // renewed.
  if (m_resizing) return;
  const pf::Rect menu = m_popup->frame();
  pf::Rect button = m_addButton->frame();
  pf::Rect header = m_header->frame();
  // checkHeaderSizes calls this method again. The menu's hidden state has been changed by then, so
  // neither branch matches the second time and the calls end.
  if (m_header->segmentCount() >= 2 && m_popup->isHidden()) {
    m_popup->setHidden(false);
    button.origin.x = menu.origin.x - button.size.width - 1;
    header.size.width -= menu.size.width;
    m_addButton->setFrame(button);
    m_header->setFrame(header);
    checkHeaderSizes();
  } else if (m_header->segmentCount() < 2 && !m_popup->isHidden()) {
    m_popup->setHidden(true);
    // Puts the add button back at the right edge: with the menu at 560 and 40 wide, 560 + 40 - 24
    // = 576. The header regains the menu's 40 points.
    button.origin.x = menu.origin.x + menu.size.width - button.size.width;
    header.size.width += menu.size.width;
    m_addButton->setFrame(button);
    m_header->setFrame(header);
    checkHeaderSizes();
  }
}

// Brings the group selection in line with the tab now shown, using the id kept in the tab's
// details.
void LibraryTabsController::selectGroupForCurrentTab() {
  LibraryRecordList* list = libraryRecordList();
  if (!list) return;
  SelectGroupByIDParams select{list->tabInfo().strID, SelectGroupByIDParams::kMakeActive};
  (void)askGroupController(select);
}

// Several tabs may show the same group, and the shown one may be among them, so each list is
// compared.
void LibraryTabsController::updateRenamedTabs(const GroupRenamedParams& params) {
  if (!params.groupID || !params.newName) return;
  for (const auto& list : m_recordLists)
    if (list->tabInfo().strID == *params.groupID) list->tabInfo().strLabel = *params.newName;
  updateHeaders();
}

// Hidden tabs on the deleted group are moved to the replacement at once, but their records wait:
// the flag makes tabDidBecomeActive ask for the group when the tab is next shown. The shown tab is
// left out.
void LibraryTabsController::updateInactiveTabs(const GroupDeletedParams& params) {
  if (!params.deletedID) return;
  forEachInactiveTab([&params](LibraryRecordList& list) {
    TabInfo& info = list.tabInfo();
    if (info.strID == params.deletedID) {
      info.strID = params.replacementID;
      info.strLabel = params.replacementTitle;
      info.bRefreshRecordList = true;
    }
    return true;
  });
  updateHeaders();
}

// The function gets each hidden tab's group id and may rewrite its title. Returning true marks the
// tab's records to be shown afresh on its next activation; updateHeaders then puts changed titles
// on the bar.
void LibraryTabsController::refreshInactiveTabs(bool (*fn)(const std::string&, std::wstring&)) {
  if (!fn) return;
  forEachInactiveTab([fn](LibraryRecordList& list) {
    TabInfo& info = list.tabInfo();
    if (fn(info.strID, info.strLabel)) info.bRefreshRecordList = true;
    return true;
  });
  updateHeaders();
}

// Takes the same path as a press: the segment is selected first, because tabSelected reads the
// index from the bar. A list that belongs to no tab is ignored.
void LibraryTabsController::activateTab(LibraryRecordList* list) {
  auto it = std::find_if(m_recordLists.begin(), m_recordLists.end(),
                         [list](const pf::Ref<LibraryRecordList>& l) { return l.get() == list; });
  if (it == m_recordLists.end()) return;
  m_header->setSelectedSegment(static_cast<long>(it - m_recordLists.begin()));
  tabSelected(m_header.get());
}

void LibraryTabsController::activateTabContaingView(pf::View* view) {
  if (!view) return;
  for (long i = 0; i < tabCount(); ++i) {
    // The view may lie at any depth inside the tab; the first tab that contains it is activated.
    if (view->isDescendantOf(*m_items[static_cast<std::size_t>(i)])) {
      m_header->setSelectedSegment(i);
      tabSelected(m_header.get());
      return;
    }
  }
}

// Calls the block for each hidden tab in order until it returns false. The shown list is noted
// once at the start, so it stays left out even if the block changes which tab is shown.
void LibraryTabsController::forEachInactiveTab(
    const std::function<bool(LibraryRecordList&)>& block) {
  // On a copy: the block may close tabs.
  const std::vector<pf::Ref<LibraryRecordList>> lists = m_recordLists;
  const LibraryRecordList* active = libraryRecordList();
  for (const auto& list : lists)
    if (list.get() != active && !block(*list)) return;
}

// The group ids in tab order, one per line with no line break at the end. A tab without an id
// still gives an empty line, so the position of each id matches its tab.
std::string LibraryTabsController::openTabIds() const {
  std::string ids;
  for (std::size_t i = 0; i < m_recordLists.size(); ++i) {
    if (i > 0) ids += '\n';
    ids += m_recordLists[i]->tabInfo().strID;
  }
  return ids;
}

void LibraryTabsController::segmentControl_requestCloseSegment(LibrarySegmentControl&,
                                                               long segment) {
  closeTabAtIndex(segment);
}

// The bar has already moved its labels; here the view and the list follow, so that the indexes
// agree again.
void LibraryTabsController::segmentControl_movedSegment_to(LibrarySegmentControl&, long from,
                                                           long to) {
  if (from < 0 || from >= tabCount() || to < 0) return;
  const auto at = static_cast<std::size_t>(from);
  pf::Ref<pf::View> item = m_items[at];
  pf::Ref<LibraryRecordList> list = m_recordLists[at];
  m_items.erase(m_items.begin() + from);
  m_recordLists.erase(m_recordLists.begin() + from);
  // The count is read after the tab was taken out. Moving tab 0 to place 3 of 4 leaves 3 tabs, so
  // place 3 is the end and still a valid point to insert at.
  const auto place = static_cast<std::size_t>(std::min<long>(to, tabCount()));
  m_items.insert(m_items.begin() + static_cast<long>(place), item);
  m_recordLists.insert(m_recordLists.begin() + static_cast<long>(place), list);
  // The moved tab stays the one shown; no activation messages.
  selectItem(static_cast<long>(place));
  m_header->setSelectedSegment(static_cast<long>(place));
  updateHeaders();
}

// The flag is seen by updateTabPopup, which checkHeaderSizes calls, and keeps it from moving
// frames while the window is laying them out.
void LibraryTabsController::tabViewResized() {
  m_resizing = true;
  checkHeaderSizes();
  m_resizing = false;
}

void LibraryTabsController::tabWillBeDeactivated(LibraryRecordList& list) {
  // A hidden tab keeps its list, selection and panel as they are; its list no longer
  // answers for the window, nor its search for the quick search of the tab shown.
  list.tabWillBeDeactivated();
  // The window may be missing or of another kind, in which case there is nothing to unregister
  // from.
  if (auto* window = OZNotifyingWindow::notifyingWindow(m_view.get()))
    window->removeAlternateViewController(&list);
}

// Makes the list the one that answers for the window, after selectItem has shown its view. Pending
// group changes come first, then the window's panel and search table, and the list itself hears of
// it last.
void LibraryTabsController::tabDidBecomeActive(LibraryRecordList& list) {
  TabInfo& info = list.tabInfo();
  if (info.bRefreshRecordList) {
    // The tab's group changed while it was hidden (deleted, say): the group controller
    // shows the tab's group afresh; without one the list asks for its redisplay itself.
    SelectGroupByIDParams show{info.strID, SelectGroupByIDParams::kShow};
    // The mark is cleared when the group controller answers with something other than 0. Otherwise
    // it stays set for the list to act on.
    if (askGroupController(show) != 0) info.bRefreshRecordList = false;
  }
  pf::Window* window = m_view->window();
  if (auto* notifying = OZNotifyingWindow::notifyingWindow(m_view.get()))
    notifying->addAlternateViewController(&list);
  // With no window yet, or a window run by another kind of controller, the panel and search table
  // are left alone.
  if (auto* controller =
          window ? dynamic_cast<OZLibraryWindowController*>(window->windowController()) : nullptr) {
    controller->showQuickEditOf(list);
    controller->showSearchTableOf(list);
  }
  // The preferences changed while it was hidden rebuild its columns and fonts now.
  list.tabDidBecomeActive();
}

// Lets the document bring the File menu up to date when a tab is opened or closed, telling it
// whether this window is the key one. A view outside a window counts as not key.
void LibraryTabsController::tabCountChanged() {
  LibraryDocument* document = m_document.get();
  if (!document) return;
  pf::Window* window = m_view->window();
  document->adjustFileMenu(window && window->isKeyWindow());
}

// Links the action names to the methods. The names have to match the strings given to setAction in
// the constructor and compared in validateMenuItem. The table is built once, on first use, and
// extends the one of pf::Object.
const pf::MethodTable& LibraryTabsController::classMethods() {
  static const auto table =
      pf::MethodTable::of<LibraryTabsController>(pf::Object::classMethods())
          .action("addTab:", &LibraryTabsController::addTab)
          .action("duplicateTab:", &LibraryTabsController::duplicateTab)
          .action("closeTab:", &LibraryTabsController::closeTab)
          .action("closeOtherTabs:", &LibraryTabsController::closeOtherTabs)
          .action("tabSelected:", &LibraryTabsController::tabSelected)
          .method("validateMenuItem:", &LibraryTabsController::validateMenuItem);
  return table;
}

const pf::MethodTable& LibraryTabsController::methods() const {
  return classMethods();
}
