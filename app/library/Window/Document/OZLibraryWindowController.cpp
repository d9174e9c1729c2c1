/*
 * Divides a library window into panes once its document reports the window open, and connects the
 * shown list to them. The opening notification runs the install step, which builds the layout,
 * status line, toolbar, preview, quick-edit and search panels and restores the kept sizes last;
 * the closing notification writes the sizes back through the same kind of store. The layout
 * pointer marks whether that has happened, so the steps that need panes do nothing while it is
 * null. The two public show methods can run again for another list and swap its panels into the
 * same panes.
 */
#include "app/library/Window/Document/OZLibraryWindowController.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZNotifyingWindow.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryPaneViews.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/NotificationCenter.h"

namespace {

// The library's heading at the top of the window's content.
constexpr const char* kLibraryTitleIdentifier = "libraryTitle";
// As tall as a line of the platform's small text with its margins.
constexpr double kStatusLineHeight = 22;

// The layout values kept in the document's library (none without a library or the engine).
// The list's pane values (detail, search bar, preview) belong to the tab's record list,
// which keeps them in the library: the window's layout reads and writes those through it,
// so that one owner writes each value.
LibraryWindowLayout::Store layoutStoreOf(LibraryDocument& document, bool writable) {
  using L = LibraryWindowLayout;
  // Returned as it stands, with neither read nor write set, when the database or the engine's
  // extension is absent.
  LibraryWindowLayout::Store store;
  Ovalith::CBasePtr<HVServices::IDatabase> database = document.getUserDatabase();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!database || !extension) return store;
  pf::Ref<LibraryRecordList> list(document.libraryRecordList());
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  // The cast drops the fraction, so a width of 212.9 is kept as "212".
  auto number = [](double v) { return std::to_string(static_cast<long long>(v)); };
  // The closures hold the database and the list through owning pointers, so both last as long as
  // the store does.
  store.read = [database, extension, list, flag,
                number](int property) -> std::optional<std::string> {
    // With a list, its five pane values are answered from memory and the database isn't asked.
    // Other properties, and all of them without a list, fall through to the extension.
    if (list) {
      const LibraryRecordList::Layout& kept = list->layout();
      switch (property) {
        case L::kDetailOpenProperty:
          return flag(kept.detailOpen);
        case L::kDetailWidthProperty:
          return number(kept.detailWidth);
        case L::kAdvancedSearchProperty:
          // Only mode 2 counts as advanced. Writing turns "1" into 2 and anything else into 1, so
          // a mode other than 1 or 2 does not survive the round trip.
          return flag(kept.searchMode == 2);
        case L::kPreviewHeightProperty:
          return number(kept.previewHeight);
        case L::kPreviewClosedProperty:
          // The property says closed while the list keeps open, so the flag is inverted here and
          // again on writing.
          return flag(!kept.previewOpen);
        default:
          break;
      }
    }
    Ovalith::CBasePtr<HVServices::IString> value;
    // A nonzero result or a null string means no value, which the caller can tell apart from a
    // kept empty string.
    if (extension->GetDatabaseProperty(database.get(), property, value.Out()) != 0 || !value)
      return std::nullopt;
    return std::string(value->c_str());
  };
  // Restoring passes false and gets a store without a writer; only saving passes true.
  if (writable)
    store.write = [database, extension, list](int property, const std::string& value) {
      if (list) {
        LibraryRecordList::Layout& kept = list->layout();
        // Text that is no number gives 0. The result is used by the width and height cases alone.
        const double n = std::strtod(value.c_str(), nullptr);
        switch (property) {
          case L::kDetailOpenProperty:
            kept.detailOpen = value == "1";
            return;
          case L::kDetailWidthProperty:
            kept.detailWidth = n;
            return;
          case L::kAdvancedSearchProperty:
            kept.searchMode = value == "1" ? 2 : 1;
            return;
          case L::kPreviewHeightProperty:
            kept.previewHeight = n;
            return;
          case L::kPreviewClosedProperty:
            kept.previewOpen = value != "1";
            return;
          default:
            // A property the list doesn't own goes on to the database below.
            break;
        }
      }
      (void)extension->SetDatabaseProperty(database.get(), property, value.c_str());
    };
  return store;
}

}  // namespace

OZLibraryWindowController::OZLibraryWindowController(const pf::Ref<pf::Window>& window)
    : pf::WindowController(window) {
  window->setDelegate(this);
  auto& center = pf::NotificationCenter::defaultCenter();
  // Registered without a particular sender, so both handlers compare the notification's object
  // with this window's own document. Without that test, another library opening would lay out this
  // window. The null check comes first because a missing document would otherwise equal a
  // notification that carries no object.
  center.addObserver(this, LibraryDocument::kWindowDidOpenNotification, pf::Value(),
                     [this](const pf::Notification& n) {
                       if (document() && n.object().objectValue().get() == document())
                         installLayout();
                     });
  center.addObserver(this, LibraryDocument::kWillCloseLibraryNotification, pf::Value(),
                     [this](const pf::Notification& n) {
                       if (document() && n.object().objectValue().get() == document()) saveLayout();
                     });
}

OZLibraryWindowController::~OZLibraryWindowController() {
  // The handlers capture a bare this pointer, so they must be gone before the object is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

std::optional<bool> OZLibraryWindowController::windowShouldClose(pf::Window&) {
  // Holds the document through the calls below, so it can't be destroyed while one of them is
  // running.
  pf::Ref<pf::Document> keep(document());
  auto* library = dynamic_cast<LibraryDocument*>(keep.get());
  if (!library) return std::nullopt;
  // The question comes before the announcement: a refusal returns here and the document is never
  // told that it will close.
  if (!library->canCloseLibraryDocument()) return false;
  library->libraryDocumentWillClose();
  return true;
}

// Builds the window's content once; a second notification finds the layout set and returns. The
// order matters: panes first, then the views that go into them, then the controllers that look
// those views up, and the kept sizes at the end.
void OZLibraryWindowController::installLayout() {
  auto* library = dynamic_cast<LibraryDocument*>(document());
  pf::Window* w = window();
  if (m_layout || !library || !w || !w->contentView()) return;
  // Stays 0 when the content has no heading, so the panes then start at the top edge.
  double top = 0;
  for (const auto& view : w->contentView()->subviews())
    if (view->identifier() == kLibraryTitleIdentifier) top = view->frame().height();
  // The list column holds the tabs, each with its reference list.
  LibraryTabsController* tabs = library->tabsController();
  // Tabs come first, then the bare table of a document without tabs. With neither, the layout is
  // installed with a null list view.
  pf::View* list = tabs                           ? tabs->view()
                   : library->libraryRecordList() ? library->libraryRecordList()->tableView()
                                                  : nullptr;
  m_layout = std::make_unique<LibraryWindowLayout>();
  m_layout->install(*w, list, top);
  installStatusLine();
  // The panes whose views stand on their own; the list's header bar and the sync pane
  // go in with the controllers that drive them.
  if (pf::View* groups = m_layout->pane("groupsPane")) {
    pf::Ref<GroupsView> view = LibraryPaneViews::makeGroupsView(groups->bounds());
    (void)m_layout->installPaneView("groupsPane", view);
    // The side bar's colour lies behind the groups.
    auto background = pf::make<pf::Box>(groups->bounds());
    background->setBoxType(pf::Box::BoxType::Custom);
    background->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    // Later subviews lie in front of earlier ones. The groups view is therefore taken out and
    // added again after the box, which would otherwise cover it.
    view->removeFromSuperview();
    groups->addSubview(background);
    groups->addSubview(view);
    library->setBackgroundBox(background.get());
    // The rows come from the group controller, when the window has one.
    if (library->getGroupController())
      library->setGroupsViewController(pf::make<GroupsPaneController>(*view, *library));
  }
  if (pf::View* preview = m_layout->pane("referencePreview"))
    (void)m_layout->installPaneView("referencePreview",
                                    LibraryPaneViews::makePreviewView(preview->bounds()));
  if (pf::View* bar = m_layout->pane("libraryListToolbar"); bar && library->libraryRecordList()) {
    // This controller owns the toolbar's controller through its member; the tabs or the list
    // receive a plain pointer to it.
    m_listToolbar = LibraryPaneViews::makeListToolbar(*bar, library->libraryRecordList());
    if (tabs)
      tabs->setListToolbar(m_listToolbar.get());
    else
      library->libraryRecordList()->setListToolbar(m_listToolbar.get());
  }
  if (SearchBarLayoutController* search = m_layout->searchBarController()) {
    if (tabs)
      tabs->setSearchBarController(search);
    else if (LibraryRecordList* recordList = library->libraryRecordList())
      recordList->setSearchBarController(search);
  }
  if (LibraryRecordList* shown = library->libraryRecordList()) {
    // The shown tab's list answers the window's commands wherever the keyboard is, as it
    // does for a tab activated later.
    if (auto* notifying = dynamic_cast<OZNotifyingWindow*>(w))
      notifying->addAlternateViewController(shown);
    // Searches the preview pane for the view to mirror into, so it has to follow the preview's
    // installation above.
    showQuickEditOf(*shown);
  }
  if (pf::View* simpleSearch = m_layout->pane("simpleSearch"))
    (void)LibraryQuickSearchField::installIn(*simpleSearch, library);
  installSearchPanel(*library);
  // Comes after the panes are filled and the advanced search callback is set, so what the restore
  // opens already has its content.
  m_layout->restore(layoutStoreOf(*library, false));
}

// Cuts a strip off the bottom of the panes and puts the status line there as their sibling. Panes
// at y 0 with a height of 600 leave the line at 0 to 22 and move to y 22 with a height of 578.
void OZLibraryWindowController::installStatusLine() {
  pf::View* panes = m_layout->rootView();
  pf::View* above = panes ? panes->superview() : nullptr;
  if (!above || m_statusLine) return;
  const pf::Rect r = panes->frame();
  // Limited to the panes' own height, so the height left for them can't become negative.
  const double h = std::min(kStatusLineHeight, r.height());
  m_statusLine = LibraryPaneViews::makeStatusLine(pf::Rect(r.minX(), r.minY(), r.width(), h));
  // The width follows the window and the space above stretches, which holds the line at the foot
  // with a fixed height.
  m_statusLine->setAutoresizingMask(pf::View::WidthSizable | pf::View::MaxYMargin);
  panes->setFrame(pf::Rect(r.minX(), r.minY() + h, r.width(), r.height() - h));
  above->addSubview(pf::Ref<pf::View>(m_statusLine.get()));
  // The panes keep the least height they had.
  if (pf::Window* w = window()) {
    pf::Size least = w->minSize();
    least.height += h;
    w->setMinSize(least);
  }
}

void OZLibraryWindowController::installSearchPanel(LibraryDocument& library) {
  LibraryRecordList* list = library.libraryRecordList();
  if (!list) return;
  showSearchTableOf(*list);
  // The search bar's layout controller keeps the callback, so it holds this controller weakly and
  // does nothing once the controller is gone.
  pf::Weak<OZLibraryWindowController> self(this);
  if (SearchBarLayoutController* bar = m_layout->searchBarController())
    bar->setAdvancedSearchShown([self] {
      // The table is looked up when the callback runs, not when it is set, so the rows shown are
      // those of the tab current at that moment.
      if (pf::Ref<OZLibraryWindowController> controller = self.lock())
        if (SearchTableController* shown = controller->searchTable()) shown->showRows();
    });
}

// Puts the criteria table of the given list into the shared panel. A list's table is made at its
// first showing and kept with its owner, so going back to a tab finds its criteria again.
void OZLibraryWindowController::showSearchTableOf(LibraryRecordList& list) {
  auto* library = dynamic_cast<LibraryDocument*>(document());
  // A table names the grid it fills after itself: the panes are kept from the first look.
  if (!m_searchGrid.get() && m_layout) {
    m_searchGrid = pf::Weak<pf::View>(m_layout->pane("advancedSearchGrid"));
    m_searchPanel = pf::Weak<pf::View>(m_layout->pane("advancedSearch"));
  }
  pf::View* grid = m_searchGrid.get();
  pf::View* panel = m_searchPanel.get();
  if (!library || !grid || !panel) return;
  // The tables of closed tabs go with them.
  std::erase_if(m_searchTables, [](const auto& kept) { return !kept.first.lock(); });
  pf::Ref<SearchTableController> table;
  for (const auto& [owner, kept] : m_searchTables)
    if (owner.get() == &list) table = kept;
  // The table is in the panel already; going on would take it out and install it again.
  if (table && table == m_searchTable) return;
  if (!table) {
    CSearchController* search = list.tabSearchController();
    // Without a search controller no table can be made, and the one shown before stays in place.
    if (!search) return;
    table = pf::make<SearchTableController>(library, list, *search);
    table->initialize(list);
    // The kept pair owns the table and refers to the list weakly, so a closed tab isn't held alive
    // by its table. The list gets a plain pointer.
    m_searchTables.emplace_back(pf::Weak<LibraryRecordList>(&list), table);
    list.setSearchTableController(table.get());
  }
  // The panel keeps showing rows when it showed them for the tab left.
  const bool rowsShown = m_searchTable && m_searchTable->rowsShown();
  // Both tables use the same grid and panel, so the old one leaves before the new one goes in.
  if (m_searchTable) m_searchTable->uninstall();
  table->installIn(*grid, *panel);
  m_searchTable = table;
  if (rowsShown) table->showRows();
}

void OZLibraryWindowController::showQuickEditOf(LibraryRecordList& list) {
  pf::View* pane = m_layout ? m_layout->pane("referenceSummary") : nullptr;
  pf::View* panel = pane ? list.quickEditController()->view() : nullptr;
  // A panel already inside the pane is left alone, which makes a repeated call for the same list
  // harmless to the view tree.
  if (panel && !panel->isDescendantOf(*pane))
    (void)m_layout->installPaneView("referenceSummary", pf::Ref<pf::View>(panel));
  // The window's preview pane shows what the active tab's panel previews.
  OZPreviewView* preview = nullptr;
  if (pf::View* previewPane = m_layout ? m_layout->pane("referencePreview") : nullptr)
    previewPane->visit([&](pf::View& v) {
      if (!preview) preview = dynamic_cast<OZPreviewView*>(&v);
    });
  // Only the shown panel writes there: a hidden tab's panel, cleared or closed, would blank it.
  if (auto* library = dynamic_cast<LibraryDocument*>(document()))
    if (LibraryTabsController* tabs = library->tabsController())
      for (const pf::Ref<LibraryRecordList>& other : tabs->recordLists())
        if (other.get() != &list)
          if (AltReferenceViewController* hidden =
                  other->quickEditController()->altReferenceViewController())
            hidden->setMirrorPreviewView(nullptr);
  if (AltReferenceViewController* shown = list.quickEditController()->altReferenceViewController())
    shown->setMirrorPreviewView(preview);
  // The window's mark of unsaved changes is the shown panel's.
  if (pf::Window* w = window()) w->setDocumentEdited(list.quickEditController()->recordEdited());
}

void OZLibraryWindowController::saveLayout() {
  auto* library = dynamic_cast<LibraryDocument*>(document());
  // A read-only library keeps the sizes it had; nothing is written on closing it.
  if (!m_layout || !library || library->IsReadOnly()) return;
  // The order matters: this puts the pane values into the list's layout in memory, and the next
  // line has the list save that layout. Swapped, the list would save the values from before.
  m_layout->save(layoutStoreOf(*library, true));
  if (LibraryRecordList* list = library->libraryRecordList()) list->saveRecordListLayout();
}

void OZLibraryWindowController::adjustFileMenu(bool active) {
  if (auto* library = dynamic_cast<LibraryDocument*>(document())) library->adjustFileMenu(active);
}

void OZLibraryWindowController::windowDidBecomeKey(const pf::Notification&) {
  adjustFileMenu(true);
}

void OZLibraryWindowController::windowDidResignKey(const pf::Notification&) {
  adjustFileMenu(false);
}

void OZLibraryWindowController::windowDidBecomeMain(const pf::Notification&) {
  adjustFileMenu(true);
}

void OZLibraryWindowController::windowDidResignMain(const pf::Notification&) {
  adjustFileMenu(false);
}

std::optional<pf::Rect> OZLibraryWindowController::windowWillUseStandardFrame_defaultFrame(
    pf::Window&, const pf::Rect& defaultFrame) {
  return defaultFrame;
}

std::optional<unsigned> OZLibraryWindowController::window_willUseFullScreenPresentationOptions(
    pf::Window&, unsigned) {
  // The proposed options are replaced as a whole, not added to.
  return pf::PresentationFullScreen | pf::PresentationAutoHideToolbar |
         pf::PresentationAutoHideMenuBar;
}

namespace {

pf::View* libraryTitleView(pf::Window* window) {
  if (!window || !window->contentView()) return nullptr;
  for (const auto& view : window->contentView()->subviews())
    if (view->identifier() == kLibraryTitleIdentifier) return view.get();
  return nullptr;
}

}  // namespace

void OZLibraryWindowController::windowWillEnterFullScreen(const pf::Notification&) {
  auto* library = dynamic_cast<LibraryDocument*>(document());
  pf::View* panes = m_layout ? m_layout->rootView() : nullptr;
  pf::View* above = panes ? panes->superview() : nullptr;
  if (!library || !above) return;
  // The panes keep the status line's strip below them.
  const double foot = panes->frame().minY();
  // Has to be measured before the panes grow, as the gap is 0 afterwards. With a superview 700
  // high and panes from 22 to 660, 40 is kept and the panes become 678 high.
  library->setTitleBarHeight(above->bounds().height() - panes->frame().maxY());
  panes->setFrame(pf::Rect(0, foot, above->bounds().width(), above->bounds().height() - foot));
  if (pf::View* title = libraryTitleView(window())) title->setHidden(true);
}

void OZLibraryWindowController::windowWillExitFullScreen(const pf::Notification&) {
  auto* library = dynamic_cast<LibraryDocument*>(document());
  pf::View* panes = m_layout ? m_layout->rootView() : nullptr;
  pf::View* above = panes ? panes->superview() : nullptr;
  if (!library || !above) return;
  const double foot = panes->frame().minY();
  // Uses the superview's present size and the height kept on entering, so a size changed in
  // between is respected. In the example above, 700 - 22 - 40 gives 638 and the panes end at 660
  // again.
  panes->setFrame(pf::Rect(0, foot, above->bounds().width(),
                           above->bounds().height() - foot - library->titleBarHeight()));
  if (pf::View* title = libraryTitleView(window())) title->setHidden(false);
}
