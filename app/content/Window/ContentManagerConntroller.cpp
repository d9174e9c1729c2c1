#include "app/content/Window/ContentManagerConntroller.h"

#include <functional>
#include <vector>

#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "foundation/Common/Preferences.h"
#include "pf/Event.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Panel.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

// The names a window of each kind uses, by data mode (0 connections, 1 filters, 2 styles).
struct ContentKindNames {
  const char* managerTitle;
  const char* pickerTitle;
  const char* statusFormat;  // two numbers: shown, in the folder
  const char* edit;
  const char* selection;
  const char* giveMe;
  const char* add;
  const char* remove;
  const char* update;
  Common::CPrefString* folder;
};

const ContentKindNames& KindNames(ContentDataMode mode) {
  static const ContentKindNames kNames[] = {
      {"Connection Manager", "Choose a Connection", "Showing %d of %d connection files",
       "EditSelectedConnection", "ConnectionSelectionChanged", "GiveMeConnectionFavorites",
       "AddConnectionFavorite", "RemoveConnectionFavorite", "UpdateConnectionFavorites",
       &Common::Preferences::strConnectionsFolder},
      {"Filter Manager", "Choose a Filter", "Showing %d of %d import filters", "EditSelectedFilter",
       "FilterSelectionChanged", "GiveMeFilterFavorites", "AddFilterFavorite",
       "RemoveFilterFavorite", "UpdateFilterFavorites", &Common::Preferences::strFiltersFolder},
      {"Style Manager", "Choose a Style", "Showing %d of %d output styles", "EditSelectedStyle",
       "StyleSelectionChanged", "GiveMeStyleFavorites", "AddStyleFavorite", "RemoveStyleFavorite",
       "UpdateStyleFavorites", &Common::Preferences::strStylesFolder}};
  return kNames[static_cast<int>(mode)];
}

// A format of the string table with two "%d" filled in order; nothing else is read in it.
std::string FillTwoNumbers(std::string format, long first, long second) {
  for (long n : {first, second}) {
    const std::size_t at = format.find("%d");
    if (at == std::string::npos) break;
    format.replace(at, 2, std::to_string(n));
  }
  return format;
}

// Whether the program has an editor of the kind's files: the editors of filters and
// connection files are a module of their own, which installs its hook.
bool EditorOfKind(ContentDataMode mode) {
  return mode != ContentDataMode::kStyles &&
         static_cast<bool>(Refloom::OZApplicationParts::shared().newContentFileDocument);
}

// The find pop-up's fixed items before the categories.
constexpr long kFindAllItem = 0;
constexpr long kFindFavoritesItem = 1;
constexpr long kFindFixedItems = 2;

// A click in the mark column toggles that row's favourite as well as selecting it.
class ContentFileTable : public pf::TableView {
 public:
  using pf::TableView::TableView;
  std::function<void(long row)> onMarkClicked;

  void mouseDown(const pf::Event& e) override {
    const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
    const long column = columnAtPoint(p);
    pf::TableView::mouseDown(e);
    const long row = clickedRow();
    if (row < 0 || column < 0 || column >= numberOfColumns() || e.clickCount != 1) return;
    if (tableColumns()[std::size_t(column)]->identifier() == "0" && onMarkClicked)
      onMarkClicked(row);
  }
};

}  // namespace

ContentManagerConntroller::ContentManagerConntroller(ContentDataMode dataMode,
                                                     ContentWindowMode windowMode)
    : m_dataMode(dataMode),
      m_windowMode(windowMode),
      m_dataSource(pf::make<StyleTableDataSource>()) {
  const bool picker = windowMode == ContentWindowMode::kPicker;
  const ContentKindNames& names = KindNames(dataMode);
  // A picker is left through its own buttons only: no close, minimise or zoom button.
  pf::Ref<pf::Window> window = picker ? pf::Ref<pf::Window>(pf::make<pf::Panel>(
                                            pf::Rect(0, 0, 560, 460), pf::WindowStyleTitled))
                                      : pf::make<pf::Window>(pf::Rect(0, 0, 560, 460));
  window->setNibName(kNibName);
  window->setTitle(Common::localized(picker ? names.pickerTitle : names.managerTitle));

  m_search = pf::make<pf::SearchField>(pf::Rect(16, 420, 260, 24));
  m_search->setIdentifier("contentSearchField");
  m_search->setPlaceholderString(Common::localized("Find Name"));
  m_search->setTarget(this);
  m_search->setAction("searchHit:");
  // The list narrows as the name is typed.
  m_search->setSendsWholeSearchString(false);
  m_find = pf::make<pf::PopUpButton>(pf::Rect(292, 420, 252, 24));
  m_find->setIdentifier("contentFindPopup");
  m_find->setTarget(this);
  m_find->setAction("OnFindCategory:");

  auto table = pf::make<ContentFileTable>(pf::Rect(0, 0, 526, 220));
  table->setIdentifier("contentTable");
  if (!picker) table->addTableColumn(pf::make<pf::TableColumn>("0", 30));
  table->addTableColumn(pf::make<pf::TableColumn>("1", picker ? 330 : 300));
  table->addTableColumn(pf::make<pf::TableColumn>("2", 196));
  for (const auto& column : table->tableColumns())
    column->setTitle(Common::localized(column->identifier() == "0"   ? "Mark"
                                       : column->identifier() == "1" ? "Name"
                                                                     : "Category"));
  table->setDataSource(m_dataSource.get());
  table->setDelegate(this);
  table->setTarget(this);
  table->setDoubleAction(pf::Selector("OnEditOrChoseButton:"));
  table->onMarkClicked = [this](long row) {
    m_dataSource->toggleFavorite(row);
    reloadTableData();
  };
  m_table = table;
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(16, 170, 528, 240));
  scroll->setDocumentView(m_table);

  m_status = pf::make<pf::TextField>(pf::Rect(16, 146, 528, 18));
  m_status->setIdentifier("contentStatus");
  m_status->setEditable(false);
  m_info = pf::make<pf::TextField>(pf::Rect(16, 56, 528, 84));
  m_info->setIdentifier("contentInfo");
  m_info->setEditable(false);

  window->contentView()->addSubviews({m_search, m_find, scroll, m_status, m_info});
  if (picker) {
    m_cancel = pf::make<pf::Button>(pf::Rect(340, 14, 96, 30), Common::localized("Cancel"));
    m_cancel->setTarget(this);
    m_cancel->setAction("OnCancelButton:");
    m_cancel->setKeyEquivalent(u"\x1b");
    m_select = pf::make<pf::Button>(pf::Rect(448, 14, 96, 30), Common::localized("Choose"));
    m_select->setIdentifier("contentChoose");
    m_select->setTarget(this);
    m_select->setAction("OnEditOrChoseButton:");
    m_select->setKeyEquivalent(u"\r");
    window->contentView()->addSubviews({m_cancel, m_select});
  } else {
    m_markAll = pf::make<pf::Button>(pf::Rect(16, 14, 110, 30), Common::localized("Mark All"));
    m_markAll->setTarget(this);
    m_markAll->setAction("OnMarkAllButton:");
    m_unmarkAll = pf::make<pf::Button>(pf::Rect(134, 14, 110, 30), Common::localized("Unmark All"));
    m_unmarkAll->setTarget(this);
    m_unmarkAll->setAction("OnUnmarkAllButton:");
    // Edit opens the selected files in their editor, where the kind has one in the program.
    m_edit = pf::make<pf::Button>(pf::Rect(448, 14, 96, 30), Common::localized("Edit"));
    m_edit->setIdentifier("contentEdit");
    m_edit->setTarget(this);
    m_edit->setAction("OnEditOrChoseButton:");
    m_edit->setEnabled(false);
    window->contentView()->addSubviews({m_markAll, m_unmarkAll, m_edit});
    if (EditorOfKind(dataMode)) {
      m_new = pf::make<pf::Button>(pf::Rect(344, 14, 96, 30), Common::localized("New"));
      m_new->setIdentifier("contentNew");
      m_new->setTarget(this);
      m_new->setAction("OnNewItem:");
      window->contentView()->addSubview(m_new);
    }
  }
  setWindow(window);
  m_notification = picker ? names.selection : names.edit;

  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  m_selectionObserver = centre.observe(pf::TableView::SelectionDidChangeNotification, pf::Value(),
                                       [this](const pf::Notification& n) {
                                         if (n.object().objectValue().get() == m_table.get())
                                           OnSelChanged();
                                       });
  // A file saved elsewhere is listed at once.
  m_saveObserver =
      centre.observe("ContentManagerDocumentDidSave", pf::Value(), [this](const pf::Notification&) {
        const ContentKindNames& kind = KindNames(m_dataMode);
        kind.folder->Synch();
        m_dataSource->refreshWithPath(static_cast<const wchar_t*>(*kind.folder));
        reloadTableData();
        rebuildFindPopup();
      });
}

ContentManagerConntroller::~ContentManagerConntroller() {
  if (m_table) m_table->setDataSource(nullptr);
}

void ContentManagerConntroller::showWindow(pf::Object*) {
  pf::Window* w = window();
  if (!w) return;
  const ContentKindNames& kind = KindNames(m_dataMode);
  // The owners of the filters' and connections' favourites answer the list's requests.
  (void)FilterDocumentFactory::shared();
  (void)ConnectionDocumentFactory::shared();
  m_dataSource->setInfoHerder(InfoHerder::ForMode(m_dataMode));
  kind.folder->Synch();
  const wchar_t* folder = *kind.folder;
  m_dataSource->refreshWithPath(folder ? folder : L"");
  m_dataSource->setFavoritesRequest(kind.giveMe, kind.add, kind.remove, kind.update, this);
  m_search->setStringValue(pf::String());
  m_table->deselectAll();
  m_table->noteNumberOfRowsChanged();
  reloadTableData();
  rebuildFindPopup();
  OnSelChanged();
  if (m_windowMode == ContentWindowMode::kManager) {
    w->makeKeyAndOrderFront(this);
    return;
  }
  w->center();
  (void)w->makeFirstResponder(m_search.get());
  (void)pf::Application::shared().runModalForWindow(*w);
  w->orderOut();
}

void ContentManagerConntroller::OnEditOrChoseButton(pf::Object* sender) {
  const bool button = dynamic_cast<pf::Button*>(sender) != nullptr;
  if (!button && m_table->clickedRow() < 0) return;  // a double click on no row
  if (m_table->selectedRowIndexes().empty()) return;
  if (m_windowMode == ContentWindowMode::kManager) {
    if (EditorOfKind(m_dataMode)) OnEditOrChose(sender);
    return;
  }
  pf::Application::shared().stopModalWithCode(1);
  OnEditOrChose(sender);
}

void ContentManagerConntroller::OnEditOrChose(pf::Object*) {
  // At most ten files at a time.
  int posted = 0;
  for (long row : m_table->selectedRowIndexes()) {
    if (posted++ == 10) break;
    if (const ContentFileInfo* entry = m_dataSource->entryAt(row))
      pf::NotificationCenter::defaultCenter().post(m_notification,
                                                   pf::Value(pf::wideToUtf8Replacing(entry->name)));
  }
}

void ContentManagerConntroller::OnNewItem(pf::Object*) {
  if (!EditorOfKind(m_dataMode)) return;
  Refloom::OZApplicationParts::shared().newContentFileDocument(static_cast<int>(m_dataMode));
}

void ContentManagerConntroller::OnCancelButton(pf::Object*) {
  if (m_windowMode == ContentWindowMode::kPicker) {
    pf::NotificationCenter::defaultCenter().post(m_notification, pf::Value());
    pf::Application::shared().stopModalWithCode(0);
  } else if (window()) {
    window()->orderOut();
  }
}

void ContentManagerConntroller::searchHit(pf::Object*) {
  const std::wstring text = pf::utf8ToWideReplacing(m_search->stringValue().displayUtf8());
  if (text.empty()) {
    m_dataSource->refreshWithAll();
  } else {
    m_dataSource->refreshWithName(text);
  }
  m_table->noteNumberOfRowsChanged();
  m_find->selectItemAtIndex(kFindAllItem);
  m_table->selectRowIndexes_byExtendingSelection(
      m_dataSource->count() > 0 ? std::set<long>{0} : std::set<long>{}, false);
  reloadTableData();
  OnSelChanged();
}

void ContentManagerConntroller::OnFindCategory(pf::Object*) {
  const long index = m_find->indexOfSelectedItem();
  if (index == kFindAllItem) {
    m_dataSource->refreshWithAll();
  } else if (index == kFindFavoritesItem) {
    m_dataSource->refreshWithFavorites();
  } else if (index >= kFindFixedItems) {
    m_dataSource->refreshWithCategory(
        pf::utf8ToWideReplacing(m_find->titleOfSelectedItem().displayUtf8()));
  }
  m_table->noteNumberOfRowsChanged();
  m_table->selectRowIndexes_byExtendingSelection(
      m_dataSource->count() > 0 ? std::set<long>{0} : std::set<long>{}, false);
  reloadTableData();
  OnSelChanged();
}

void ContentManagerConntroller::OnMarkAllButton(pf::Object*) {
  m_dataSource->allFavorites();
  reloadTableData();
}

void ContentManagerConntroller::OnUnmarkAllButton(pf::Object*) {
  m_dataSource->noneFavorites();
  reloadTableData();
}

void ContentManagerConntroller::tableView_didClickTableColumn(pf::TableView&,
                                                              pf::TableColumn& column) {
  std::vector<std::wstring> selected;
  for (long row : m_table->selectedRowIndexes())
    if (const ContentFileInfo* entry = m_dataSource->entryAt(row)) selected.push_back(entry->name);
  m_dataSource->toggleSortWithColumn(column.identifier());
  for (const auto& c : m_table->tableColumns())
    m_table->setIndicatorImage_inTableColumn("", *c);
  m_table->setIndicatorImage_inTableColumn(
      m_dataSource->lastSortAscending() ? "NSAscendingSortIndicator" : "NSDescendingSortIndicator",
      column);
  reloadTableData();
  selectItems(selected);
}

void ContentManagerConntroller::setFavorites(std::map<pf::String, pf::String> favorites) {
  m_dataSource->setFavorites(favorites);
}

void ContentManagerConntroller::selectItems(const std::vector<std::wstring>& names) {
  std::set<long> rows;
  for (const std::wstring& name : names)
    if (const long row = m_dataSource->indexFromName(name); row >= 0) rows.insert(row);
  m_table->selectRowIndexes_byExtendingSelection(rows, false);
  if (!rows.empty()) m_table->scrollRowToVisible(*rows.begin());
}

void ContentManagerConntroller::OnSelChanged() {
  const long row = m_table->selectedRow();
  const ContentFileInfo* entry = m_dataSource->entryAt(row);
  if (m_select) m_select->setEnabled(entry != nullptr);
  if (m_edit) m_edit->setEnabled(entry != nullptr && EditorOfKind(m_dataMode));
  std::wstring info;
  if (entry) {
    info = entry->name;
    if (!entry->basedOn.empty()) info += L"\n" + entry->basedOn;
    if (!entry->category.empty()) info += L"\n" + entry->category;
    if (!entry->comments.empty()) info += L"\n" + entry->comments;
  }
  m_info->setStringValue(pf::String::fromWide(info).value_or(pf::String()));
}

void ContentManagerConntroller::reloadTableData() {
  m_table->reloadData();
  m_status->setStringValue(
      pf::String::fromUtf8(
          FillTwoNumbers(Common::localized(KindNames(m_dataMode).statusFormat).displayUtf8(),
                         m_dataSource->count(), m_dataSource->countContentFiles()))
          .value_or(pf::String()));
}

void ContentManagerConntroller::rebuildFindPopup() {
  m_find->removeAllItems();
  m_find->addItemWithTitle(Common::localized("Show All"));
  m_find->addItemWithTitle(Common::localized("Show Favorites"));
  for (const std::wstring& category : m_dataSource->categories())
    if (auto title = pf::String::fromWide(category)) m_find->addItemWithTitle(*title);
  m_find->selectItemAtIndex(kFindAllItem);
}

const pf::MethodTable& ContentManagerConntroller::methods() const {
  static const auto t =
      pf::MethodTable::of<ContentManagerConntroller>(pf::WindowController::classMethods())
          .action("OnEditOrChoseButton:", &ContentManagerConntroller::OnEditOrChoseButton)
          .action("OnCancelButton:", &ContentManagerConntroller::OnCancelButton)
          .action("OnNewItem:", &ContentManagerConntroller::OnNewItem)
          .action("searchHit:", &ContentManagerConntroller::searchHit)
          .action("OnFindCategory:", &ContentManagerConntroller::OnFindCategory)
          .action("OnMarkAllButton:", &ContentManagerConntroller::OnMarkAllButton)
          .action("OnUnmarkAllButton:", &ContentManagerConntroller::OnUnmarkAllButton)
          .method("tableView:didClickTableColumn:",
                  &ContentManagerConntroller::tableView_didClickTableColumn);
  return t;
}
