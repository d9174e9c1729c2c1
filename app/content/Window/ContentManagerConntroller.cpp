/*
 * Runs the manager and picker windows for connection files, import filters and output styles. The
 * data mode selects the titles, notification names and folder from one table; the window mode
 * selects the button row, the context menu and whether the window is modal. showWindow applies
 * both, fills the data source from the folder and selects the current file. Commands then work on
 * the table's selection and reach the rest of the program mostly through notifications. Handlers
 * for saved documents and favourite copies do nothing until showWindow has set m_setUp.
 */
#include "app/content/Window/ContentManagerConntroller.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <typeinfo>
#include <vector>

#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/ContentToolbarView.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/content/Window/StyleInfoController.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/AutomaticSplitterDelegate.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/OZCustomPrintView.h"
#include "app/core/Window/OZOSDropDownLoader.h"
#include "app/core/Window/OZURL.h"
#include "app/styles/StyleMgrFactory.h"
#include "foundation/Common/Preferences.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Box.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

void BuildContentManagerWindow(ContentManagerConntroller& owner);

namespace {

using Common::localized;

// What a window of each kind names and uses, by data mode (0 connections, 1 filters, 2
// styles); the keys are the string table's.
struct ContentKindNames {
  const char* managerTitle;
  const char* pickerTitle;
  const char* statusFormat;  // two numbers: shown, in the folder
  const char* findTitle;
  const char* newItem;
  const char* editItem;
  const char* deleteItem;
  // Posted by a manager with the name of a file to edit; a picker posts the selection name below
  // instead. showWindow puts the right one into m_notification.
  const char* edit;
  const char* selection;
  // This name and the next three go to the data source in showWindow: the request for the
  // favourites, then the messages that add, remove and replace them.
  const char* giveMe;
  const char* add;
  const char* remove;
  const char* update;
  // The last part of the user defaults key under which the window's frame is kept.
  const char* frameName;
  const char* closeTitle;
  const char* getMore;  // the maker's download page, as a key the string table may change
  // KindFolder dereferences this without a test, so every row needs a preference.
  Common::CPrefString* folder;
};

const ContentKindNames& KindNames(ContentDataMode mode) {
  // The rows are indexed by the enum's number without a range check, so they must stay in the
  // order connections, filters, styles. The fields are filled by position: a field added to the
  // struct needs its value at the same place in all three rows.
  static const ContentKindNames kNames[] = {
      {"ConnectionManagerTitle", "ConnectionPickerTitle", "ConnectionManagerStatusText",
       "ConnectionFindPopupTitle", "IDS_CONTENTMGR_NEWCONNECTION", "IDS_CONTENTMGR_EDITCONNECTION",
       "IDS_CONTENTMGR_DELETECONNECTION", "EditSelectedConnection", "ConnectionSelectionChanged",
       "GiveMeConnectionFavorites", "AddConnectionFavorite", "RemoveConnectionFavorite",
       "UpdateConnectionFavorites", "OZContentConnection", "Close Connection Manager",
       "https://www.refloom.com/downloads/connections", &Common::Preferences::strConnectionsFolder},
      {"FilterManagerTitle", "FilterPickerTitle", "FilterManagerStatusText", "FilterFindPopupTitle",
       "IDS_CONTENTMGR_NEWFILTER", "IDS_CONTENTMGR_EDITFILTER", "IDS_CONTENTMGR_DELETEFILTER",
       "EditSelectedFilter", "FilterSelectionChanged", "GiveMeFilterFavorites", "AddFilterFavorite",
       "RemoveFilterFavorite", "UpdateFilterFavorites", "OZContentFilter", "Close Filter Manager",
       "https://www.refloom.com/downloads/filters", &Common::Preferences::strFiltersFolder},
      {"StyleManagerTitle", "StylePickerTitle", "StyleManagerStatusText", "StyleFindPopupTitle",
       "IDS_CONTENTMGR_NEWSTYLE", "IDS_CONTENTMGR_EDITSTYLE", "IDS_CONTENTMGR_DELETESTYLE",
       "EditSelectedStyle", "StyleSelectionChanged", "GiveMeStyleFavorites", "AddStyleFavorite",
       "RemoveStyleFavorite", "UpdateStyleFavorites", "OZContentStyle", "Close Style Manager",
       "https://www.refloom.com/downloads/styles", &Common::Preferences::strStylesFolder}};
  return kNames[static_cast<int>(mode)];
}

std::wstring KindFolder(ContentDataMode mode) {
  Common::CPrefString& preference = *KindNames(mode).folder;
  preference.Synch();
  const wchar_t* folder = preference;
  // A null value becomes an empty folder name, since a std::wstring cannot be built from a null
  // pointer.
  return folder ? std::wstring(folder) : std::wstring();
}

// A format of the string table with two "%d" filled in order; nothing else is read in it.
std::string FillTwoNumbers(std::string format, long first, long second) {
  // Searching from the start again works because the first placeholder is digits by then: "%d of
  // %d" with 3 and 12 becomes "3 of 12". With a single placeholder the second number is dropped.
  // The format does not go to printf, so a wrong specifier in a translated string cannot make it
  // read arguments that are not there.
  for (long n : {first, second}) {
    const std::size_t at = format.find("%d");
    if (at == std::string::npos) break;
    format.replace(at, 2, std::to_string(n));
  }
  return format;
}

// Text that cannot be converted is shown as empty.
pf::String ContentText(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String());
}

// Replaces the first "%@" and does not search again, so a file name that itself contains "%@" is
// inserted unchanged.
pf::String FilledFormat(const char* key, const std::string& value) {
  std::string format = Common::LocalString(key);
  if (const std::size_t at = format.find("%@"); at != std::string::npos)
    format.replace(at, 2, value);
  return pf::String::fromUtf8(format).value_or(pf::String());
}

// The key depends on the kind and not on the window mode, so the manager and the picker of one
// kind share a stored frame. For styles it is "Window Frame OZContentStyle".
std::string FrameKey(ContentDataMode mode) {
  return std::string("Window Frame ") + KindNames(mode).frameName;
}

// The File menu of the main menu (its second item's submenu).
pf::Menu* MainFileMenu() {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  pf::MenuItem* file = bar ? bar->itemAtIndex(1) : nullptr;
  return file ? file->submenu() : nullptr;
}

// The item of the menu whose target and action these are; null when there is none.
pf::MenuItem* ItemOf(pf::Menu& menu, const pf::Object* target, const char* action) {
  const long at = menu.indexOfItemWithTarget_andAction(target, pf::Selector(action));
  return at >= 0 ? menu.itemAtIndex(at) : nullptr;
}

}  // namespace

// --- the window

void ContentManagerWindow::print(pf::Object* sender) {
  // The window passes the command on to its delegate. The cast crosses from the delegate interface
  // to pf::Object; a delegate that is not such an object, or does not answer the selector, lets
  // the command drop.
  pf::Object* d = delegate() ? dynamic_cast<pf::Object*>(delegate()) : nullptr;
  if (d && d->respondsTo(pf::Selector("print:")))
    (void)d->performAction(pf::Selector("print:"), pf::Value(pf::Ref<pf::Object>(sender)));
}

const pf::MethodTable& ContentManagerWindow::methods() const {
  static const auto t = pf::MethodTable::of<ContentManagerWindow>(pf::Window::classMethods())
                            .action("print:", &ContentManagerWindow::print);
  return t;
}

// --- creation and set-up

ContentManagerConntroller::ContentManagerConntroller()
    : m_dataSource(pf::make<StyleTableDataSource>()) {
  // Must come first: the lines below use m_styleController and m_contentTableView without testing
  // them.
  BuildContentManagerWindow(*this);
  m_styleController->setOnPreviewShown([this] { updateStylePreview(); });
  m_dataSource->setStyleTableView(m_contentTableView.get());
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  m_selectionObserver =
      centre.observe(pf::TableView::SelectionDidChangeNotification, pf::Value(),
                     [this](const pf::Notification& n) {
                       // The observer is registered without naming a table, so notifications from
                       // other tables are sorted out here by comparing the sender.
                       if (n.object().objectValue().get() == m_contentTableView.get())
                         tableViewSelectionDidChange(n);
                     });
  m_saveObserver = centre.observe("ContentManagerDocumentDidSave", pf::Value(),
                                  [this](const pf::Notification& n) { OnDocumentDidSave(n); });
  m_favCopyObserver = centre.observe("AddFavCopy", pf::Value(),
                                     [this](const pf::Notification& n) { OnAddFavCopy(n); });
}

ContentManagerConntroller::~ContentManagerConntroller() {
  // Cuts the links back to this object, which would dangle if the table or the window outlived it.
  // isWindowLoaded is asked before window(), so that destruction does not ask for a window that
  // was not loaded.
  if (m_contentTableView) {
    m_contentTableView->setDataSource(nullptr);
    m_contentTableView->setDelegate(nullptr);
  }
  if (pf::Window* w = isWindowLoaded() ? window() : nullptr) w->setDelegate(nullptr);
}

// Restores the frame that windowWillClose stored for this kind. With no stored text, or a text
// that fails a check, the window keeps the frame it has.
void ContentManagerConntroller::setWindowFrame() {
  pf::Window* w = window();
  if (!w) return;
  const std::optional<std::string> text =
      Refloom::ApplicationUserDefaults().stringForKey(FrameKey(m_dataMode));
  // In the order windowWillClose writes them: x, y, width, height. All four must be read; a text
  // with three numbers is ignored.
  double v[4] = {};
  if (!text || std::sscanf(text->c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) != 4)
    return;
  // The text is the user defaults': a frame a window can have.
  if (v[2] < 100 || v[3] < 100 || v[2] > 20000 || v[3] > 20000) return;
  w->setFrame(pf::Rect(v[0], v[1], v[2], v[3]));
}

// Runs at every showWindow, so it first takes out whichever button row is in place and then adds
// the one for the mode. Without the removal both rows could end up in the include box.
void ContentManagerConntroller::applyWindowMode() {
  const bool picker = m_windowMode == ContentWindowMode::kPicker;
  // The include box shows the row of the window mode.
  for (pf::View* row : {m_pickerButtons.get(), m_managerButtons.get()})
    if (row->superview()) row->removeFromSuperview();
  pf::Ref<pf::View> row = picker ? m_pickerButtons : m_managerButtons;
  m_includeView->addSubview(row);
  row->setFrame(m_includeView->bounds());
  // Both rows share this one button, so it moves to the row being shown; a button already there is
  // left alone.
  if (m_lessMoreButton->superview() != row.get()) {
    if (m_lessMoreButton->superview()) m_lessMoreButton->removeFromSuperview();
    row->addSubview(m_lessMoreButton);
  }
  if (!picker && m_styleInfoManagerButton->superview() != row.get())
    row->addSubview(m_styleInfoManagerButton);
  m_selectButton->setTitle(m_strSelectButtonLabel.empty() ? localized("Choose")
                                                          : m_strSelectButtonLabel);
  pf::TableView& table = *m_contentTableView;
  if (picker) {
    // A picker has no marks, and chooses one file.
    for (const auto& column : table.tableColumns())
      if (column->identifier() == "0") {
        // Removing a column may change the list being walked, so the loop ends right after it.
        table.removeTableColumn(*column);
        break;
      }
  }
  m_getMoreButton->setHidden(picker);
  // A double click uses the same handler as the button; the handler tells them apart by the
  // sender.
  table.setDoubleAction(pf::Selector("OnEditOrChoseButton:"));
}

// Sets the window up for its kind and mode, then shows it. The data source is filled before the
// current file is selected, and the information panel is closed before the fields are filled. A
// manager returns with its window open; a picker stays in this call until its modal loop is
// stopped.
void ContentManagerConntroller::showWindow(pf::Object*) {
  pf::Window* w = window();
  if (!w) return;
  const ContentKindNames& kind = KindNames(m_dataMode);
  const bool picker = m_windowMode == ContentWindowMode::kPicker;
  const bool styles = m_dataMode == ContentDataMode::kStyles;
  // The owners of the filters' and connections' favourites answer the list's requests.
  (void)FilterDocumentFactory::shared();
  (void)ConnectionDocumentFactory::shared();
  // Applied at the first showing alone, so a manager shown again stays where the user has moved
  // it.
  if (!m_setUp) setWindowFrame();
  loadSearchField();
  applyWindowMode();
  w->setTitle(localized(picker ? kind.pickerTitle : kind.managerTitle));
  m_strStatusTextFormat = Common::LocalString(kind.statusFormat);
  if (m_dataMode != ContentDataMode::kStyles)
    for (const auto& column : m_contentTableView->tableColumns())
      if (column->identifier() == "2") column->setTitle(localized("FilterConnectionColumnTitle"));
  // OnEditOrChose posts this one name in both modes: from a picker it announces a choice, from a
  // manager it asks for an editor.
  m_notification = picker ? kind.selection : kind.edit;
  if (!picker)
    customizeContextMenu_editItemName_deleteItemName(
        localized(kind.newItem), localized(kind.editItem), localized(kind.deleteItem));
  // The information panel in the drawer; the style panel shows the information first.
  if (m_infoView->superview() != m_drawer.get()) {
    m_drawer->addSubview(m_infoView);
    m_infoView->setFrame(m_drawer->bounds());
  }
  // Read after the panel has been fitted to the drawer, so that the minimum comes from its fitted
  // height.
  m_listAndInfoDelegate->setMinAutomaticViewConstraint(m_infoView->frame().height());
  m_styleInfoManagerButton->setHidden(!styles);
  m_styleInfoPickerButton->setHidden(!styles);
  if (styles) m_styleController->initialSetup();
  // The two style commands are in both context menus. They are hidden for the other kinds, and
  // shown again if the window is later used for styles.
  for (pf::Menu* menu : {m_managerContextMenu.get(), m_pickerContextMenu.get()})
    for (const char* action : {"OnStyleInfo:", "OnStylePreview:"})
      if (pf::MenuItem* item = ItemOf(*menu, m_styleController.get(), action))
        item->setHidden(!styles);
  // Set before the refresh, so that the folder is read with the herder of this kind.
  m_dataSource->setInfoHerder(InfoHerder::ForMode(m_dataMode));
  m_dataSource->refreshWithPath(KindFolder(m_dataMode));
  m_dataSource->setFavoritesRequest_addMsg_removeMsg_replaceMsg(kind.giveMe, kind.add, kind.remove,
                                                                kind.update);
  // Clears the search text and the selection of an earlier showing before the table is reloaded.
  m_libSearchField->setStringValue(pf::String());
  m_contentTableView->deselectAll();
  m_contentTableView->noteNumberOfRowsChanged();
  reloadTableData();
  // The kind's current file is selected.
  const pf::String current = styles ? StyleMgrFactory::shared().currentItem()
                             : m_dataMode == ContentDataMode::kFilters
                                 ? FilterDocumentFactory::shared().currentItem()
                                 : ConnectionDocumentFactory::shared().currentItem();
  // Comes after the data source has been filled, because the row is looked up there by name. An
  // empty name leaves the table without a selection.
  selectItem(pf::utf8ToWideReplacing(current.displayUtf8()));
  rebuildFindPopup();
  m_lessMoreButton->setState(pf::OffState);
  m_lessMoreButton->setEnabled(true);
  installToolbar();
  m_listAndInfoDelegate->setMinUserViewConstraint(200);
  // The panel starts closed, which also keeps the OnSelChanged call below from formatting a style
  // preview nobody sees.
  m_listAndInfoDelegate->doCloseAutomaticView();
  m_lessMoreButton->setState(pf::OffState);
  // The information and preview toggle is of use with the panel open; OnToggleInfo enables it
  // then.
  if (styles) {
    m_styleInfoManagerButton->setEnabled(false);
    m_styleInfoPickerButton->setEnabled(false);
  }
  // Called directly, since there may have been no current file to select and so no selection
  // notification. The fields and the button must match the table in that case too.
  OnSelChanged(nullptr);
  // Set before the modal loop starts, so that a picker already reacts to saved documents while it
  // is open.
  m_setUp = true;
  if (!picker) {
    w->makeKeyAndOrderFront(this);
    (void)w->makeFirstResponder(m_contentTableView.get());
    return;
  }
  w->center();
  (void)w->makeFirstResponder(m_libSearchField.get());
  (void)pf::Application::shared().runModalForWindow(*w);
  // Reached once the modal loop has ended, as slowClose makes it do; the window is then taken off
  // the screen.
  w->orderOut();
}

// The styles' factory comes from a function that may not be set, so the result can be null and
// callers must test it. The other two kinds have shared factories that exist once asked for.
pf::Object* ContentManagerConntroller::documentFactory() const {
  switch (m_dataMode) {
    case ContentDataMode::kStyles: {
      const Refloom::OZApplicationParts& parts = Refloom::OZApplicationParts::shared();
      return parts.styleMenusTarget ? parts.styleMenusTarget() : nullptr;
    }
    case ContentDataMode::kFilters:
      return &FilterDocumentFactory::shared();
    case ContentDataMode::kConnections:
      return &ConnectionDocumentFactory::shared();
  }
  return nullptr;
}

void ContentManagerConntroller::reloadTableData() {
  m_contentTableView->reloadData();
  updateFilesLabel();
}

void ContentManagerConntroller::updateFilesLabel() {
  if (!m_dataSource) return;
  // The first number is the rows shown and the second the files in the folder, so a search that
  // leaves 12 of 40 files gives 12 and 40.
  m_numFilesLabel->setStringValue(
      pf::String::fromUtf8(FillTwoNumbers(m_strStatusTextFormat, m_dataSource->count(),
                                          m_dataSource->countContentFiles()))
          .value_or(pf::String()));
}

void ContentManagerConntroller::rebuildFindPopup() {
  // kFindFixedItems tells the data source how many leading items to leave in place when the
  // categories are filled in. Item 0 then gets the title of the kind.
  m_dataSource->addCategoriesToMenu_leaving(*m_findPopup, kFindFixedItems);
  const pf::String title = localized(KindNames(m_dataMode).findTitle);
  if (pf::MenuItem* first = m_findPopup->itemAtIndex(0)) first->setTitle(title);
  m_findPopup->setToolTip(title.units());
}

void ContentManagerConntroller::customizeContextMenu_editItemName_deleteItemName(
    const pf::String& newName, const pf::String& editName, const pf::String& deleteName) {
  pf::Menu& menu = *m_managerContextMenu;
  // Items are found by target and action rather than by position, so the menu can be rearranged
  // without changing this. An action that has no item is passed over. The pairs hold pointers to
  // the arguments, which spares copying the titles.
  for (const auto& [action, title] :
       {std::pair{"OnNewItem:", &newName}, std::pair{"OnEditOrChose:", &editName},
        std::pair{"delete:", &deleteName}})
    if (pf::MenuItem* item = ItemOf(menu, this, action)) item->setTitle(*title);
}

pf::Menu* ContentManagerConntroller::contextMenu() const {
  return m_windowMode == ContentWindowMode::kPicker ? m_pickerContextMenu.get()
                                                    : m_managerContextMenu.get();
}

// Each button row has a style toggle of its own; this gives the one in the row now shown.
pf::Button* ContentManagerConntroller::styleInfoToggle() const {
  return m_windowMode == ContentWindowMode::kPicker ? m_styleInfoPickerButton.get()
                                                    : m_styleInfoManagerButton.get();
}

// --- selection

void ContentManagerConntroller::tableViewSelectionDidChange(const pf::Notification&) {
  OnSelChanged(nullptr);
}

// Brings the button, the detail fields and the preview into line with the table's selection. The
// sender is not used, so code that changes the selection or the list can call it with null.
void ContentManagerConntroller::OnSelChanged(pf::Object*) {
  const long row = m_contentTableView->selectedRow();
  const bool some = m_contentTableView->numberOfSelectedRows() > 0;
  if (m_windowMode == ContentWindowMode::kPicker)
    m_selectButton->setEnabled(some);
  else
    m_editButton->setEnabled(some && canEdit());
  // With nothing selected, -1 is passed on so that the details of the former file do not stay on
  // view. With several files selected, the details are those of the table's selectedRow.
  const long shown = some ? row : -1;
  m_fileName->setStringValue(ContentText(m_dataSource->entryAtIndex(shown)));
  m_basedOn->setStringValue(ContentText(m_dataSource->basedOnAtIndex(shown)));
  m_category->setStringValue(ContentText(m_dataSource->categoryAtIndex(shown)));
  m_modifiedDate->setStringValue(
      ContentText(m_dataSource->modifiedDateAtIndex(shown).value_or(std::wstring())));
  m_createdDate->setStringValue(
      ContentText(m_dataSource->createdDateAtIndex(shown).value_or(std::wstring())));
  m_comments->setString(ContentText(m_dataSource->commentsAtIndex(shown)));
  updateStylePreview();
}

void ContentManagerConntroller::updateStylePreview() {
  if (m_dataMode != ContentDataMode::kStyles) return;
  pf::TextView& preview = *m_stylePreviewText;
  // Measured before the replacement and covering the whole text, so a new preview takes the place
  // of the old one instead of being added to it.
  const pf::Range all{0, preview.textStorage().length()};
  const long row =
      m_contentTableView->numberOfSelectedRows() > 0 ? m_contentTableView->selectedRow() : -1;
  // The engine formats a preview only where it is seen: a list walked with the panel shut
  // formats nothing.
  std::optional<std::string> rtf;
  if (row >= 0 && infoPanelOpen() && m_styleController->showsPreview())
    rtf = m_dataSource->makePreviewAtIndex(row);
  // With no preview the text is emptied, so that the former style's sample is not left beside
  // another file's name.
  if (rtf)
    preview.replaceCharactersInRange_withRTF(all, *rtf);
  else
    preview.replaceCharactersInRange_withString(all, pf::String());
}

void ContentManagerConntroller::selectItem(const std::wstring& name) {
  if (!name.empty()) selectItems({name});
}

void ContentManagerConntroller::selectItems(const std::vector<std::wstring>& names) {
  std::set<long> rows;
  // Names with no row among those shown, such as a file the search has left out, are dropped. If
  // none remains, the empty set still replaces the selection, so the call then deselects
  // everything.
  for (const std::wstring& name : names)
    if (const long row = m_dataSource->indexFromName(name); row >= 0 && row < m_dataSource->count())
      rows.insert(row);
  m_contentTableView->selectRowIndexes_byExtendingSelection(rows, false);
  // The set is ordered, so its first element is the topmost selected row.
  if (!rows.empty()) m_contentTableView->scrollRowToVisible(*rows.begin());
}

bool ContentManagerConntroller::isFavorite(const std::wstring& name) const {
  for (const auto& [key, value] : m_Favs) {
    // The keys are file names with an extension, while the list uses names without one. The last
    // extension alone is removed, so "Nature.v2.abc" matches the name "Nature.v2". The comparison
    // is case-sensitive.
    const std::wstring file = pf::utf8ToWideReplacing(key.displayUtf8());
    if (std::filesystem::path(file).replace_extension().wstring() == name) return true;
  }
  return false;
}

void ContentManagerConntroller::setFavorites(std::map<pf::String, pf::String> favorites) {
  m_Favs = std::move(favorites);
}

// --- commands

bool ContentManagerConntroller::canEdit() const {
  if (m_dataMode == ContentDataMode::kStyles) return true;
  // The editors of filters and connection files are a module of their own.
  return static_cast<bool>(Refloom::OZApplicationParts::shared().newContentFileDocument);
}

// Styles need a factory that answers newStyleDoc:, and the other kinds need the same editor module
// as canEdit. OnNewItem and the menu validation both ask here, so the command and its menu item
// agree.
bool ContentManagerConntroller::canMakeNewItem() const {
  if (m_dataMode == ContentDataMode::kStyles) {
    pf::Object* factory = documentFactory();
    return factory && factory->respondsTo(pf::Selector("newStyleDoc:"));
  }
  return canEdit();
}

void ContentManagerConntroller::OnEditOrChoseButton(pf::Object* sender) {
  // typeid compares the exact class, so an object of a class derived from pf::Button does not
  // count as the button and needs a clicked row. The sender is tested first because typeid on a
  // dereferenced null pointer throws.
  const bool button = sender && typeid(*sender) == typeid(pf::Button);
  const bool onRow = m_contentTableView->clickedRow() != -1;
  if (!button && !onRow) return;  // a double click on no row
  if (m_contentTableView->numberOfSelectedRows() == 0) return;
  if (m_windowMode == ContentWindowMode::kManager && !canEdit()) return;
  // A picker closes and stops its modal loop before the choice is posted, so the observers of the
  // choice do not run under an open picker. The table keeps its selection, which OnEditOrChose
  // then reads.
  if (m_windowMode == ContentWindowMode::kPicker) slowClose();
  OnEditOrChose(sender);
}

void ContentManagerConntroller::OnEditOrChose(pf::Object*) {
  int posted = 0;
  for (long row : m_contentTableView->selectedRowIndexes()) {
    // Limits how many editors one command can open. The counter goes up for every row visited,
    // even one with an empty name; were the limit 3, the fourth pass would end the loop.
    if (posted++ == kMostEdited) break;
    const std::wstring name = m_dataSource->entryAtIndex(row);
    if (!name.empty())
      pf::NotificationCenter::defaultCenter().post(m_notification,
                                                   pf::Value(pf::wideToUtf8Replacing(name)));
  }
}

void ContentManagerConntroller::OnCancelButton(pf::Object*) {
  // An empty value tells the listeners that the picker was cancelled; a choice carries a name. A
  // manager has nobody waiting for an answer and just closes.
  if (m_windowMode == ContentWindowMode::kPicker)
    pf::NotificationCenter::defaultCenter().post(m_notification, pf::Value());
  slowClose();
}

void ContentManagerConntroller::slowClose() {
  if (pf::Window* w = window()) w->close();
  // Makes runModalForWindow in showWindow return. A manager started no modal loop, so stopping one
  // from there could end another window's.
  if (m_windowMode == ContentWindowMode::kPicker) pf::Application::shared().stopModalWithCode(0);
}

void ContentManagerConntroller::OnNewItem(pf::Object* sender) {
  if (!canMakeNewItem()) return;
  if (m_dataMode == ContentDataMode::kStyles) {
    if (pf::Object* factory = documentFactory())
      (void)factory->performAction(pf::Selector("newStyleDoc:"),
                                   pf::Value(pf::Ref<pf::Object>(sender)));
    return;
  }
  // Called without a test because canMakeNewItem has already found it set, by way of canEdit.
  Refloom::OZApplicationParts::shared().newContentFileDocument(static_cast<int>(m_dataMode));
}

// Asks before deleting, naming the file when there is one and giving the number when there are
// several. The deletion itself is done by the handler called at the end.
void ContentManagerConntroller::deleteSelectedItems() {
  const std::set<long> rows = m_contentTableView->selectedRowIndexes();
  if (rows.empty() || !m_dataSource) return;
  pf::String message;
  if (rows.size() == 1)
    message = FilledFormat("Are you sure you want to delete \"%@\"?",
                           pf::wideToUtf8Replacing(m_dataSource->entryAtIndex(*rows.begin())));
  else {
    std::string format =
        Common::LocalString("Are you sure you want to delete the %ld selected items?");
    // The placeholder is three characters long, hence the 3: with four files selected, "%ld"
    // becomes "4".
    if (const std::size_t at = format.find("%ld"); at != std::string::npos)
      format.replace(at, 3, std::to_string(rows.size()));
    message = pf::String::fromUtf8(format).value_or(pf::String());
  }
  pf::Alert alert;
  alert.setAlertStyle(pf::AlertStyle::Critical);
  alert.setMessageText(message);
  (void)alert.addButtonWithTitle(localized("Cancel"));
  (void)alert.addButtonWithTitle(localized("OK"));
  // The first button (1000) is the default, Cancel; the second the alternate, OK.
  OnEndDeleteSelectedItems_returnCode_contextInfo(alert.runModal() == 1000 ? 1 : 0);
}

void ContentManagerConntroller::OnEndDeleteSelectedItems_returnCode_contextInfo(long returnCode) {
  // 0 stands for OK. The caller turns the alert's 1000, which is Cancel, into 1 and any other
  // result into 0.
  if (returnCode != 0) return;
  const std::set<long> rows = m_contentTableView->selectedRowIndexes();
  // The owner's favourites now, so that a favourite deleted is switched off first and the
  // owner hears of it.
  pf::NotificationCenter::defaultCenter().post(m_dataSource->favoritesRequest(),
                                               pf::Value(pf::Ref<pf::Object>(this)));
  for (long row : rows) {
    const std::wstring name = m_dataSource->entryAtIndex(row);
    if (!isFavorite(name)) continue;
    const long at = m_dataSource->indexFromName(name);
    // isFavorite above asks the owner's set, while the data source has marks of its own. Both must
    // say yes, because toggling a file that is not marked would make it a favourite just before it
    // is deleted.
    if (at >= 0 && at < m_dataSource->count() && m_dataSource->isFavorite(name))
      m_dataSource->toggleFavorite(at);
  }
  // Comes after the loop, since the row numbers refer to the list as it was before anything was
  // removed.
  m_dataSource->deleteItems(rows);
  // After the deletion the old row numbers would stand for other files, so the selection is
  // dropped before the table is drawn again.
  m_contentTableView->deselectAll();
  m_contentTableView->noteNumberOfRowsChanged();
  reloadTableData();
  OnSelChanged(nullptr);
}

void ContentManagerConntroller::OnMarkAllButton(pf::Object*) {
  if (!m_dataSource) return;
  m_dataSource->allFavorites();
  reloadTableData();
}

void ContentManagerConntroller::OnUnmarkAllButton(pf::Object*) {
  if (!m_dataSource) return;
  m_dataSource->noneFavorites();
  reloadTableData();
}

void ContentManagerConntroller::OnGetMore(pf::Object*) {
  OZURL::LaunchURL(localized(KindNames(m_dataMode).getMore));
}

bool ContentManagerConntroller::infoPanelOpen() const {
  return m_listAndInfoDelegate->automaticViewOpen();
}

void ContentManagerConntroller::OnToggleInfo(pf::Object*) {
  const bool open = !infoPanelOpen();
  if (open)
    m_listAndInfoDelegate->doOpenAutomaticView();
  else
    m_listAndInfoDelegate->doCloseAutomaticView();
  // The delegate is asked again instead of using open, so the button shows the panel's real state
  // even if the panel did not move.
  m_lessMoreButton->setState(infoPanelOpen() ? pf::OnState : pf::OffState);
  m_lessMoreButton->setTitle(localized(infoPanelOpen() ? "Less Info" : "More Info"));
  if (m_dataMode == ContentDataMode::kStyles) {
    styleInfoToggle()->setEnabled(infoPanelOpen());
    // Needed on opening because updateStylePreview formats nothing while the panel is shut; on
    // closing it empties the preview.
    updateStylePreview();
  }
}

void ContentManagerConntroller::toggleToolbarShown(pf::Object*) {
  if (m_toolbar) m_toolbar->setVisible(!m_toolbar->isVisible());
}

// Prints the list as it is shown, so a search narrows the printout too. A file with a category
// gives its name, a tab and the category on one line; without one, the name alone.
void ContentManagerConntroller::print(pf::Object*) {
  pf::print::PrintJob job;
  job.title = window() ? window()->title().utf8().value_or(std::string()) : std::string();
  job.runs.push_back({job.title + "\n\n", true});
  for (long row = 0; row < m_dataSource->count(); ++row) {
    // Used without a null test, which relies on the row staying below count().
    const ContentFileInfo* entry = m_dataSource->entryAt(row);
    std::string line = pf::wideToUtf8Replacing(entry->name);
    if (!entry->category.empty()) line += "\t" + pf::wideToUtf8Replacing(entry->category);
    job.runs.push_back({line + "\n", false});
  }
  job.rightHeader = std::string("Page: ") + pf::print::PrintJob::kPageNumberToken;
  (void)pf::print::runPrintOperation(job, pf::print::sharedPrintInfo());
}

// --- what the window hears

void ContentManagerConntroller::OnDocumentDidSave(const pf::Notification&) {
  // Before the first showWindow the list has not been filled, and showWindow will read the folder
  // itself.
  if (!m_setUp) return;
  m_dataSource->refreshWithPath(KindFolder(m_dataMode));
  m_contentTableView->noteNumberOfRowsChanged();
  reloadTableData();
  // A save may bring in a new category, so the popup is rebuilt along with the rows.
  rebuildFindPopup();
}

void ContentManagerConntroller::OnAddFavCopy(const pf::Notification& n) {
  // The reference is held to the end of the function, because the plain pointer taken from it
  // below depends on the document staying alive.
  pf::Ref<pf::Object> document = n.object().objectValue();
  auto* saved = dynamic_cast<pf::Document*>(document.get());
  if (!saved || !m_setUp) return;
  const std::optional<std::string> file = saved->fileName().utf8();
  if (!file || file->empty()) return;
  // stem drops the folder and the last extension, which gives the list's key: "folder/Mine.abc"
  // becomes "Mine".
  const std::wstring name = std::filesystem::path(pf::utf8ToWideReplacing(*file)).stem().wstring();
  const long row = m_dataSource->indexFromName(name);
  if (row >= 0 && row < m_dataSource->count()) {
    m_dataSource->toggleFavorite(row);
    reloadTableData();
  }
}

// Decides by the action's name, and an action not named here is enabled. Two of the items also get
// their title here, so the wording follows the present state of the panel or toolbar.
bool ContentManagerConntroller::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  const bool manager = m_windowMode == ContentWindowMode::kManager;
  const bool selected = m_contentTableView->numberOfSelectedRows() > 0;
  // False in a picker even with a file selected; choosing there goes through the button or a
  // double click.
  if (action == "OnEditOrChose:") return manager && selected && canEdit();
  if (action == "delete:" || action == "OnShowSelectedItems:" || action == "OnHideSelectedItems:")
    return manager && selected;
  if (action == "OnNewItem:") return canMakeNewItem();
  if (action == "OnToggleInfo:") {
    item.setTitle(localized(infoPanelOpen() ? "Less Info" : "More Info"));
    return true;
  }
  if (action == "toggleToolbarShown:") {
    item.setTitle(localized(m_toolbar && m_toolbar->isVisible() ? "Hide Toolbar" : "Show Toolbar"));
    return static_cast<bool>(m_toolbar);
  }
  if (action == "gotToSearchField:") return window() && window()->isKeyWindow();
  return true;
}

void ContentManagerConntroller::windowWillClose(const pf::Notification&) {
  pf::Window* w = isWindowLoaded() ? window() : nullptr;
  if (!w) return;
  const pf::Rect f = w->frame();
  // Holds whole numbers separated by spaces, such as "120 80 900 600", which setWindowFrame reads
  // back in the same order. snprintf cuts a longer text at the end of the buffer.
  char text[96] = {};
  (void)std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f", f.minX(), f.minY(), f.width(),
                      f.height());
  (void)Refloom::ApplicationUserDefaults().setString(FrameKey(m_dataMode), text);
}

// The Close item belongs to the main menu, which other windows use as well. It names this kind of
// manager while the window is the main one, and windowDidResignMain puts the plain title back.
void ContentManagerConntroller::windowDidBecomeMain(const pf::Notification&) {
  if (pf::Menu* file = MainFileMenu())
    if (pf::MenuItem* close = file->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag))
      close->setTitle(localized(KindNames(m_dataMode).closeTitle));
}

void ContentManagerConntroller::windowDidResignMain(const pf::Notification&) {
  if (pf::Menu* file = MainFileMenu())
    if (pf::MenuItem* close = file->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag))
      close->setTitle(localized("Close"));
}

pf::TextView* ContentManagerConntroller::windowWillReturnFieldEditor_toObject(pf::Window&,
                                                                              pf::Object*) {
  // Made at the first request and reused for every field of the window. The controller owns it, so
  // the plain pointer returned is valid as long as the controller lives.
  if (!m_myFieldEditor) {
    m_myFieldEditor = pf::make<OZCustomPrintView>();
    m_myFieldEditor->setFieldEditor(true);
  }
  return m_myFieldEditor.get();
}

const pf::MethodTable& ContentManagerConntroller::methods() const {
  // Built once, on the first call. The names must match the strings used in setDoubleAction,
  // ItemOf and validateMenuItem exactly; the compiler cannot notice a misspelt one, and the
  // command would simply not be found when the program runs.
  static const auto t =
      pf::MethodTable::of<ContentManagerConntroller>(pf::WindowController::classMethods())
          .action("OnEditOrChoseButton:", &ContentManagerConntroller::OnEditOrChoseButton)
          .action("OnEditOrChose:", &ContentManagerConntroller::OnEditOrChose)
          .action("OnCancelButton:", &ContentManagerConntroller::OnCancelButton)
          .action("OnNewItem:", &ContentManagerConntroller::OnNewItem)
          .action("delete:", &ContentManagerConntroller::delete_)
          .action("OnMarkAllButton:", &ContentManagerConntroller::OnMarkAllButton)
          .action("OnUnmarkAllButton:", &ContentManagerConntroller::OnUnmarkAllButton)
          .action("OnGetMore:", &ContentManagerConntroller::OnGetMore)
          .action("OnToggleInfo:", &ContentManagerConntroller::OnToggleInfo)
          .action("OnSelChanged:", &ContentManagerConntroller::OnSelChanged)
          .action("print:", &ContentManagerConntroller::print)
          .action("toggleToolbarShown:", &ContentManagerConntroller::toggleToolbarShown)
          .action("searchHit:", &ContentManagerConntroller::searchHit)
          .action("gotToSearchField:", &ContentManagerConntroller::gotToSearchField)
          .action("OnFindAll:", &ContentManagerConntroller::OnFindAll)
          .action("OnFindFavorites:", &ContentManagerConntroller::OnFindFavorites)
          .action("OnFindCategory:", &ContentManagerConntroller::OnFindCategory)
          .action("OnShowAllItems:", &ContentManagerConntroller::OnShowAllItems)
          .action("OnShowSelectedItems:", &ContentManagerConntroller::OnShowSelectedItems)
          .action("OnHideSelectedItems:", &ContentManagerConntroller::OnHideSelectedItems)
          .method("validateMenuItem:", &ContentManagerConntroller::validateMenuItem)
          .method("tableView:didClickTableColumn:",
                  &ContentManagerConntroller::tableView_didClickTableColumn);
  return t;
}
