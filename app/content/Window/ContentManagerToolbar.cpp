// The parts of the content managers' window that narrow and walk the list: the toolbar and
// the menu forms of its items, the quick search and its reveal, the find pop-up's fixed
// finds and categories, showing or hiding the selected rows, the sort by a header click,
// the keys (type-to-select, Delete) and the tool tips of the rows.
#include <algorithm>
#include <filesystem>

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentToolbarView.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/core/Window/OZOSDropDownLoader.h"
#include "app/core/Window/OZValidatingToolbarItem.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/TextRule.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Screen.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace {

// A text of one of the toolbar's tables; the key itself where the table has none.
pf::String ToolbarText(const std::string& key, const char* table) {
  return Common::PlatformText(Common::LocalizedText(key, key, table));
}

// The characters that delete the selection in a manager's list.
bool IsDeleteCharacter(char16_t c) {
  return c == 0x7F || c == 0xF728 || c == 0xF73C || c == 0xF73E;
}

// The path the engine's service resolves a name to; nothing on a code other than 0.
template <class Service>
std::optional<std::wstring> EnginePathOf(Service* service, const std::wstring& name) {
  // A null service gives no path. AddRef and Release bracket the lookup, and there is no return
  // between them, so the count comes out even on success and on failure. The text is copied into a
  // std::wstring, so the result does not depend on the engine's string.
  if (!service) return std::nullopt;
  service->AddRef();
  Ovalith::CBasePtr<HVServices::IWideString> path;
  std::optional<std::wstring> found;
  if (service->FindByName(name.c_str(), path.Out()) == 0 && path && path->c_str())
    found = path->c_str();
  service->Release();
  return found;
}

}  // namespace

// --- the search field and the toolbar

void ContentManagerConntroller::loadSearchField() {
  pf::NibRegistry& nibs = pf::NibRegistry::shared();
  // Registering only when the name is absent lets a second controller use the nibs already there.
  if (!nibs.contains(OZOSDropDownLoader::kNibName)) OZOSDropDownLoader::registerNibs(nibs);
  auto loader = pf::make<OZOSDropDownLoader>();
  // On failure the search members stay as they were. The toolbar copes with that: without
  // m_libSearchFieldView its quick search item is returned with no view and no menu form.
  if (!loader->view() || !loader->libSearchField()) {
    pf::Runtime::current().log("Load of OutputStyleToolbarMenu NIB failed");
    return;
  }
  // The loader is kept along with the two views taken from it. The field and its enclosing view
  // are set together, which is why the toolbar code tests only the view before it uses the field.
  m_searchLoader = loader;
  m_libSearchFieldView = pf::Ref<pf::View>(loader->libSearchFieldView());
  m_libSearchField = pf::Ref<pf::SearchField>(loader->libSearchField());
  m_libSearchField->setIdentifier("contentSearchField");
  m_libSearchField->setTarget(this);
  m_libSearchField->setAction(pf::Selector("searchHit:"));
  // The list narrows as the name is typed.
  m_libSearchField->setSendsWholeSearchString(false);
}

// Needs the window and the pop-up and tool views to exist already, because populateFromDelegate
// asks this controller for items that embed them. The delegate therefore has to be set before that
// call. A toolbar view from an earlier call is taken out first, or two strips would lie over each
// other.
void ContentManagerConntroller::installToolbar() {
  pf::Window* w = window();
  if (!w) return;
  if (m_toolbarView) m_toolbarView->removeFromSuperview();
  m_toolbar = pf::make<pf::Toolbar>(kToolbarIdentifier);
  m_toolbar->setAllowsUserCustomization(true);
  m_toolbar->setAutosavesConfiguration(true);
  m_toolbar->setDelegate(this);
  m_toolbar->populateFromDelegate();
  pf::View& content = *w->contentView();
  const pf::Rect bounds = content.bounds();
  // The height of 60 is provisional: tile and layoutContent below settle the real one.
  m_toolbarView = pf::make<ContentToolbarView>(
      m_toolbar, pf::Rect(0, bounds.height() - 60, bounds.width(), 60));
  m_toolbarView->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  content.addSubview(m_toolbarView);
  // The callback captures a plain this, so the toolbar view must not report a height once the
  // controller is gone.
  m_toolbarView->setOnHeightChange([this] { layoutContent(); });
  m_toolbarView->tile();
  layoutContent();
}

// Fits the toolbar strip to the top edge and gives the split view what is left, with a gap of 4.
// Coordinates count from the bottom: in a content view 560 high with a toolbar of 60, the strip
// starts at 500 and the split view, whose bottom is at 74, ends at 496 and becomes 422 high. With
// a toolbar height of 0 the strip is hidden and the split view reaches up to 556.
void ContentManagerConntroller::layoutContent() {
  pf::Window* w = window();
  if (!w || !m_toolbarView) return;
  const pf::Rect bounds = w->contentView()->bounds();
  const double height = m_toolbarView->preferredHeight();
  m_toolbarView->setHidden(height <= 0);
  m_toolbarView->setFrame(pf::Rect(0, bounds.height() - height, bounds.width(), height));
  const pf::Rect split = m_split->frame();
  const double top = bounds.height() - height - 4;
  m_split->setFrame(pf::Rect(split.minX(), split.minY(), split.width(), top - split.minY()));
}

// The order counts, since the default set is this same list: search, categories, a flexible space,
// then the buttons.
std::vector<std::string> ContentManagerConntroller::toolbarAllowedItemIdentifiers(pf::Toolbar&) {
  return {kQuickSearchItem, kCategoriesItem, pf::ToolbarItem::FlexibleSpaceIdentifier,
          kButtonsItem};
}

std::vector<std::string> ContentManagerConntroller::toolbarDefaultItemIdentifiers(
    pf::Toolbar& toolbar) {
  return toolbarAllowedItemIdentifiers(toolbar);
}

pf::Ref<pf::ToolbarItem>
ContentManagerConntroller::toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
    pf::Toolbar&, const std::string& identifier, bool) {
  auto item = pf::make<OZValidatingToolbarItem>(identifier);
  const pf::String label = ToolbarText(identifier, "WindowToolItemNames");
  item->setLabel(label);
  item->setPaletteLabel(label);
  item->setToolTip(ToolbarText(identifier, "WindowToolItemToolTips"));
  item->setVisibilityPriority(pf::ToolbarItem::VisibilityPriorityStandard);
  const pf::String image = ToolbarText(identifier, "WindowToolItemImgs");
  pf::Ref<pf::Image> picture = OZImageExtensions::imageNamed(image.displayUtf8());
  // The paperclip stands in where the table names no image that can be loaded.
  item->setImage(picture ? picture : OZImageExtensions::imageNamed("paperclip"));
  if (identifier == kQuickSearchItem) {
    if (!m_libSearchFieldView) return item;
    item->setView(m_libSearchFieldView);
    const double h = m_libSearchFieldView->frame().height();
    item->setMinSize({75, h});
    item->setMaxSize({600, h});
    item->setVisibilityPriority(pf::ToolbarItem::VisibilityPriorityHigh);
    m_libSearchField->setPlaceholderString(Common::localized("Find Name"));
    // The menu form cannot hold the field. Its action arrives at searchHit with a sender that is
    // no search field, and searchHit then reveals the field instead of searching.
    auto form = pf::make<pf::MenuItem>(label, pf::Selector("searchHit:"));
    auto submenu = pf::make<pf::Menu>();
    submenu->addItemWithTitle(
        Common::PlatformText(Common::LocalizedText("Quick Search Submenu", "Quick Search...",
                                                   "WindowToolItemNames")),
        pf::Selector("searchHit:"));
    form->setSubmenu(submenu);
    item->setMenuFormRepresentation(form);
  } else if (identifier == kCategoriesItem) {
    item->setView(m_findPopupView);
    item->setMinSize(m_findPopupView->frame().size);
    item->setMaxSize(m_findPopupView->frame().size);
    auto form = pf::make<pf::MenuItem>(label);
    auto submenu = pf::make<pf::Menu>();
    const auto& items = m_findPopup->itemArray();
    // Copies the pop-up's items as they are at this moment, the title at index 0 included;
    // categories added to the pop-up later are not in this submenu. The state is cleared so that a
    // tick in the pop-up is not carried over.
    for (std::size_t i = 0; i < items.size(); ++i) {
      pf::Ref<pf::MenuItem> copy = CopyOfMenuItem(*items[i]);
      copy->setState(pf::OffState);
      // The fixed finds keep their own actions; the categories find by their titles.
      if (i > 0 && !copy->action()) {
        copy->setTarget(this);
        copy->setAction(pf::Selector("OnFindCategory:"));
      }
      submenu->addItem(copy);
    }
    form->setSubmenu(submenu);
    item->setMenuFormRepresentation(form);
  } else if (identifier == kButtonsItem && m_windowMode == ContentWindowMode::kManager) {
    item->setView(m_managerToolView);
    item->setMinSize(m_managerToolView->frame().size);
    item->setMaxSize(m_managerToolView->frame().size);
    // Replaces the label set from the table above, as this identifier stands for the Mark pop-up
    // in a manager and for the style toggle in a picker.
    item->setLabel(Common::localized("Mark"));
    item->setPaletteLabel(Common::localized("Mark"));
    auto form = pf::make<pf::MenuItem>(Common::localized("Mark"));
    auto submenu = pf::make<pf::Menu>();
    const auto& items = m_checkMarkPopup->itemArray();
    // Starts at 1 because item 0 of this pull-down is only its title.
    for (std::size_t i = 1; i < items.size(); ++i)
      submenu->addItem(CopyOfMenuItem(*items[i]));
    form->setSubmenu(submenu);
    item->setMenuFormRepresentation(form);
  } else if (identifier == kButtonsItem) {
    item->setView(m_pickerToolView);
    item->setMinSize({1, 16});
    item->setMaxSize({50, m_pickerToolView->frame().height()});
  }
  return item;
}

// --- the quick search

void ContentManagerConntroller::putBackAfterSearch() {
  // Undoes what revealSearchField changed. Each part has its own flag, cleared as it is used, so a
  // second call does nothing until the next reveal. The frame comes before the toolbar test, as it
  // can be put back without a toolbar.
  if (m_restoreSavedFrameAfterSearch) {
    m_restoreSavedFrameAfterSearch = false;
    if (pf::Window* w = window()) w->setFrame(m_savedWindowFrame);
  }
  if (!m_toolbar) return;
  if (m_restoreSavedVisibilityAfterSearch) {
    m_restoreSavedVisibilityAfterSearch = false;
    m_toolbar->setVisible(m_savedVisibility);
  }
  if (m_restoreSavedModeAfterSearch) {
    m_restoreSavedModeAfterSearch = false;
    m_toolbar->setDisplayMode(m_savedDisplayMode);
  }
}

void ContentManagerConntroller::revealSearchField() {
  pf::Window* w = window();
  pf::ToolbarItem* item = m_toolbar ? m_toolbar->itemWithIdentifier(kQuickSearchItem) : nullptr;
  // The user took the field out of the toolbar: there is nothing to reveal.
  if (!w || !item) return;
  if (!m_toolbar->isVisible()) {
    m_savedVisibility = false;
    m_restoreSavedVisibilityAfterSearch = true;
    m_toolbar->setVisible(true);
  } else {
    m_restoreSavedVisibilityAfterSearch = false;
  }
  // The search field is left alone in the two modes with icons. From another mode the toolbar is
  // switched to IconAndLabel, and the old mode is kept for putBackAfterSearch.
  const pf::ToolbarDisplayMode mode = m_toolbar->displayMode();
  if (mode == pf::ToolbarDisplayMode::IconAndLabel || mode == pf::ToolbarDisplayMode::IconOnly) {
    m_restoreSavedModeAfterSearch = false;
  } else {
    m_savedDisplayMode = mode;
    m_restoreSavedModeAfterSearch = true;
    m_toolbar->setDisplayMode(pf::ToolbarDisplayMode::IconAndLabel);
  }
  // Asks the toolbar afresh on each call, because the set of visible items changes as the window
  // widens below.
  const auto shown = [&] {
    const std::vector<pf::Ref<pf::ToolbarItem>> visible = m_toolbar->visibleItems();
    return std::any_of(visible.begin(), visible.end(),
                       [&](const pf::Ref<pf::ToolbarItem>& v) { return v.get() == item; });
  };
  if (shown()) {
    m_restoreSavedFrameAfterSearch = false;
  } else {
    // Saved once, before the first step, so that putBackAfterSearch returns to the user's own
    // frame and not to one of the widths in between.
    m_savedWindowFrame = w->frame();
    m_restoreSavedFrameAfterSearch = true;
    // Wider a step at a time, but never past the screen: a window that cannot grow stops.
    const double widest = pf::Screen::main().visibleFrame().width();
    while (!shown() && w->frame().width() + kWidenStep <= widest) {
      const double before = w->frame().width();
      pf::Rect f = w->frame();
      f.size.width += kWidenStep;
      w->setFrame(f);
      // A frame that did not grow, as when a maximum size holds it, would otherwise keep this loop
      // running for ever.
      if (w->frame().width() <= before) break;
    }
  }
  if (shown() && m_libSearchField) (void)w->makeFirstResponder(m_libSearchField.get());
}

// Serves two kinds of sender: the search field itself starts a search by name, while a menu item
// only brings the field into view.
void ContentManagerConntroller::searchHit(pf::Object* sender) {
  if (!m_dataSource) return;
  auto* field = dynamic_cast<pf::SearchField*>(sender);
  if (!field) {
    revealSearchField();
    return;
  }
  // Runs on every hit of the field, but only the first one after a reveal finds flags set and
  // changes the layout.
  putBackAfterSearch();
  const std::wstring text = pf::utf8ToWideReplacing(field->stringValue().displayUtf8());
  if (!text.empty()) {
    m_dataSource->refreshWithName(text);
    // The table has to learn the new row count before row 0 is selected, since the list may have
    // been empty until now. Selecting row 0 without extending drops the old selection, and an
    // empty result selects nothing. OnSelChanged is called by hand so that the rest of the window
    // follows the new selection.
    m_contentTableView->noteNumberOfRowsChanged();
    m_contentTableView->selectRowIndexes_byExtendingSelection(
        m_dataSource->count() > 0 ? std::set<long>{0} : std::set<long>{}, false);
    OnSelChanged(nullptr);
    reloadTableData();
    // Index 0 is the pull-down's title, so no category appears chosen while a name narrows the
    // list.
    m_findPopup->selectItemAtIndex(0);
    return;
  }
  // An emptied field brings the whole list back. OnFindAll leaves the choice of a row to its
  // caller, so row 0 is selected afterwards and OnSelChanged is called once more for it.
  m_findPopup->selectItemAtIndex(0);
  OnFindAll(nullptr);
  m_contentTableView->selectRowIndexes_byExtendingSelection(
      m_dataSource->count() > 0 ? std::set<long>{0} : std::set<long>{}, false);
  OnSelChanged(nullptr);
}

void ContentManagerConntroller::gotToSearchField(pf::Object*) {
  // The field counts only while it sits in this very window; when the toolbar does not show it,
  // the focus stays where it is.
  if (pf::Window* w = window(); w && m_libSearchField && m_libSearchField->window() == w)
    (void)w->makeFirstResponder(m_libSearchField.get());
}

// --- the fixed finds and the categories

void ContentManagerConntroller::OnFindAll(pf::Object*) {
  if (!m_dataSource) return;
  m_dataSource->refreshWithAll();
  m_contentTableView->noteNumberOfRowsChanged();
  OnSelChanged(nullptr);
  reloadTableData();
}

// The same find under a second selector: the manager's context menu sends this one, the picker's
// menu and the find pop-up send OnFindAll.
void ContentManagerConntroller::OnShowAllItems(pf::Object* sender) {
  OnFindAll(sender);
}

void ContentManagerConntroller::OnFindFavorites(pf::Object* sender) {
  if (!m_dataSource) return;
  m_dataSource->refreshWithFavorites();
  m_contentTableView->noteNumberOfRowsChanged();
  OnSelChanged(sender);
  reloadTableData();
}

void ContentManagerConntroller::OnFindCategory(pf::Object* sender) {
  if (!m_dataSource) return;
  // The category comes from the title of the pop-up's selected item or of a clicked menu item, the
  // latter being the toolbar's menu form. With another sender, or a pop-up without a selection, an
  // empty name goes to the data source.
  std::optional<pf::String> category;
  if (auto* popup = dynamic_cast<pf::PopUpButton*>(sender); popup && popup->selectedItem())
    category = popup->titleOfSelectedItem();
  else if (auto* item = dynamic_cast<pf::MenuItem*>(sender))
    category = item->title();
  m_dataSource->refreshWithCategory(category ? pf::utf8ToWideReplacing(category->displayUtf8())
                                             : std::wstring());
  m_contentTableView->noteNumberOfRowsChanged();
  m_contentTableView->selectRowIndexes_byExtendingSelection(
      m_dataSource->count() > 0 ? std::set<long>{0} : std::set<long>{}, false);
  OnSelChanged(nullptr);
  reloadTableData();
}

void ContentManagerConntroller::OnShowSelectedItems(pf::Object*) {
  if (!m_dataSource) return;
  // The selected indexes refer to the list as it stands, so they are read before it is narrowed
  // and dropped afterwards. With rows 1 and 3 of five selected, two rows remain: index 3 no longer
  // exists, and index 1 now means the former row 3.
  m_dataSource->refreshWithIndexSet(m_contentTableView->selectedRowIndexes());
  m_contentTableView->deselectAll();
  m_contentTableView->noteNumberOfRowsChanged();
  reloadTableData();
}

void ContentManagerConntroller::OnHideSelectedItems(pf::Object*) {
  if (!m_dataSource) return;
  // The same order as in OnShowSelectedItems, for the same reason: with rows 1 and 3 of five
  // hidden, index 1 would now mean the former row 2.
  m_dataSource->refreshExcludingIndexSet(m_contentTableView->selectedRowIndexes());
  m_contentTableView->deselectAll();
  m_contentTableView->noteNumberOfRowsChanged();
  reloadTableData();
}

void ContentManagerConntroller::tableView_didClickTableColumn(pf::TableView& table,
                                                              pf::TableColumn& column) {
  if (!m_dataSource) return;
  // Sorting moves the rows, so the selection is remembered by entry name and not by index, and is
  // set again from the names once the table has reloaded.
  const std::vector<std::wstring> selected =
      m_dataSource->entriesForIndexSet(m_contentTableView->selectedRowIndexes());
  m_dataSource->tableView_toggleSortWithColumh(table, column);
  reloadTableData();
  selectItems(selected);
}

// --- keys

std::optional<bool> ContentManagerConntroller::tableView_shouldHandleKeyDown(pf::TableView&,
                                                                             const pf::Event& e) {
  // Return, Tab, Escape and Enter go on to the window (its default button among them).
  return !(e.keyCode == 36 || e.keyCode == 48 || e.keyCode == 53 || e.keyCode == 76);
}

void ContentManagerConntroller::tableView_didHandleKeyDown(pf::TableView& table,
                                                           const pf::Event& e) {
  // A picker passes each key straight to type-to-select and never deletes. Its default column is
  // 0, a manager's is 1, because the mark column comes first there.
  if (m_windowMode == ContentWindowMode::kPicker) {
    m_selectionBehavior.selectRowIn_with_use(table, e, typeAheadColumn_defCol(table, 0));
    return;
  }
  // Delete works only in the controller's own list. The key still goes on to the selection
  // behaviour afterwards.
  if (&table == m_contentTableView.get())
    for (char16_t c : e.characters)
      if (IsDeleteCharacter(c)) deleteSelectedItems();
  m_selectionBehavior.selectRowIn_with_use(table, e, typeAheadColumn_defCol(table, 1));
}

std::int32_t ContentManagerConntroller::typeAheadColumn_defCol(pf::TableView& table,
                                                               std::int32_t defaultColumn) const {
  // The column last sorted by is the one searched while typing; without a sort, or with a data
  // source of another class, the caller's default stands. Column identifiers are numbers held as
  // text. Sorted by "1", a manager gets 1 - 0 = 1 and a picker 1 - 1 = 0, which holds only while
  // kManager is 0 and kPicker is 1.
  auto* source = dynamic_cast<StyleTableDataSource*>(table.dataSource());
  if (!source || source->lastSortCol().empty()) return defaultColumn;
  // A picker lacks the mark column: its columns sit one place further left.
  return std::atoi(source->lastSortCol().c_str()) - static_cast<std::int32_t>(m_windowMode);
}

std::optional<pf::String> ContentManagerConntroller::tableView_typeSelectStringForTableColumn_row(
    pf::TableView& table, pf::TableColumn& column, long row) {
  // Only the sorted column offers text to type-to-select. Before the first sort no column does,
  // and a cell whose value is not a string gives nothing either.
  if (!m_dataSource || m_dataSource->lastSortCol().empty()) return std::nullopt;
  if (std::atoi(column.identifier().c_str()) != std::atoi(m_dataSource->lastSortCol().c_str()))
    return std::nullopt;
  const pf::Value value = m_dataSource->tableView_objectValueForTableColumn_row(table, column, row);
  const std::string* text = value.ifString();
  return text ? pf::String::fromUtf8(*text) : std::nullopt;
}

// --- tool tips

std::optional<pf::String>
ContentManagerConntroller::tableView_toolTipForCell_rect_tableColumn_row_mouseLocation(
    pf::TableView&, pf::Rect&, pf::TableColumn*, long row, pf::Point) {
  // Without a data source the name is empty. The style branch tests for that itself; the services
  // are asked all the same, and a code other than 0 then means no tip.
  const std::wstring name = m_dataSource ? m_dataSource->entryAtIndex(row) : std::wstring();
  std::optional<std::wstring> path;
  switch (m_dataMode) {
    case ContentDataMode::kConnections:
      path = EnginePathOf(GetConnectionService(), name);
      break;
    case ContentDataMode::kFilters:
      path = EnginePathOf(GetFilterService(), name);
      break;
    case ContentDataMode::kStyles: {
      std::wstring resolved;
      if (!name.empty() && Ovalith::StyleUtils::ResolveStylePath(name, resolved)) path = resolved;
      break;
    }
  }
  if (!path) return std::nullopt;
  return pf::String::fromWide(*path);
}
