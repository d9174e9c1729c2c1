/*
 * Shows a library's references in a table and runs the user's commands on them. A record list
 * enters through setRecordList, which reloads the table; the table then asks for cells, and these
 * come from a small store of records read from the engine. Sorting works on a copy that replaces
 * the shown list only on success. While a list and its selection are put in place,
 * m_bShouldUpdateLibWinViews is lowered, so that the quick-edit panel is filled once, at the end.
 * The document is held weakly and locked where it is needed. Layout and cached sort are read in
 * the constructor, and close must run while the database can still take the layout.
 */
#include "app/library/Window/List/LibraryRecordList.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IProgress.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ITermLists.h"
#include "app/core/Application/DefaultPdfApplication.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/SharedGroupParams.h"
#include "app/core/Penwise/PenwiseInstanceManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/core/Window/OZKeyFriendlyTable.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryPaneViews.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Document/ReferencePasteboard.h"
#include "app/library/Window/Groups/OZSharedGroupsViewController.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryRecordListDrag.h"
#include "app/library/Window/List/ListCellValue.h"
#include "app/library/Window/List/OZLibraryHeaderView.h"
#include "app/library/Window/List/OZLibraryTable.h"
#include "app/library/Window/List/OZSearchControllerVendor.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/library/Window/Panel/LibraryQuickEditHost.h"
#include "app/library/Window/Sync/LibrarySyncStatusHost.h"
#include "app/library/Window/Sync/SyncStatusViewController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/preferences/Window/OZSortOptionsDialogController.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/references/Window/List/OZListColumns.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/search/CSearchController.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/ValidatedItem.h"
#include "pf/ui/Window.h"

namespace {

using Ovalith::CBasePtr;

// Per-library layout properties of the list's panel.
constexpr std::int32_t kPropDetailOpen = 20;
constexpr std::int32_t kPropDetailTab = 22;
constexpr std::int32_t kPropDetailWidth = 25;
// Stored as 0 or 1, while m_layout.searchMode holds 1 or 2.
constexpr std::int32_t kPropSearchMode = 56;
constexpr std::int32_t kPropPreviewHeight = 59;
// Stored the other way round from m_layout.previewOpen: 1 means closed.
constexpr std::int32_t kPropPreviewClosed = 60;
// Stands in for a stored width that is absent, unreadable or not above 0, and caps the width when
// the stored one exceeds what the split allows.
constexpr double kDefaultDetailWidth = 512;

// Collects the rows the engine reports and selects them together at the end.
class SelectRowIndexesSink : public Refloom::IRecordListExtension::IDoForSelectedSink {
 public:
  bool OnSelected(std::int32_t row) noexcept override {
    rows.insert(row);
    return true;
  }
  // A set, because the table's selection call takes one; a row reported twice counts once.
  std::set<long> rows;
};

// No value covers a null database, a missing engine service, a refused call and an absent property
// alike. A property stored as an empty string does come back, as an empty string, so callers that
// need content test for it.
std::optional<std::string> listProperty(HVServices::IDatabase* database, std::int32_t id) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  CBasePtr<HVServices::IString> value;
  if (!database || !extension || extension->GetDatabaseProperty(database, id, value.Out()) != 0 ||
      !value)
    return std::nullopt;
  return std::string(value->c_str());
}

// Reads the number at the start of the text: "512 px" gives 512. Text without a leading number,
// and "inf" or "nan", give no value, so the caller's default applies.
std::optional<double> numericProperty(HVServices::IDatabase* database, std::int32_t id) {
  auto text = listProperty(database, id);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text->c_str(), &end);
  if (end == text->c_str() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Any number other than 0 is true, so "2" and "0.5" are too. Unreadable text stays without a value
// instead of becoming false, which lets each caller choose its own default.
std::optional<bool> boolProperty(HVServices::IDatabase* database, std::int32_t id) {
  auto v = numericProperty(database, id);
  if (!v) return std::nullopt;
  return *v != 0;
}

// Cuts towards zero: 512.9 is written as "512".
std::string integerText(double v) {
  return std::to_string(static_cast<std::int64_t>(v));
}

std::wstring referenceTypeName(HVServices::ReferenceTypeID type) {
  HVServices::IReferenceType* service = GetRefTypeService();
  CBasePtr<HVServices::IReferenceTypeTable> table;
  if (!service || service->GetReferenceTypeTable(table.Out()) != 0 || !table) return {};
  CBasePtr<HVServices::IReferenceTypeInfo> info;
  // A type number the table does not know takes the name of type 13. The name is empty only when
  // that fails as well, or when the service, its table or the name cannot be had.
  if (table->GetTypeByNumber(type, info.Out()) != 0 || !info) {
    info.reset();
    if (table->GetTypeByNumber(13, info.Out()) != 0 || !info) return {};
  }
  CBasePtr<HVServices::IString> name;
  if (info->GetName(name.Out()) != 0 || !name) return {};
  return Common::WideText(name->c_str());
}

// The column's own note of its sort indicator and the table's, which its header draws.
void ShowSortIndicator(pf::TableView& table, OZListColumn& column, const std::string& name) {
  column.setIndicatorImage(name);
  table.setIndicatorImage_inTableColumn(name, column);
}

}  // namespace

LibraryRecordList::LibraryRecordList(LibraryDocument* document)
    : m_document(document),
      m_tableView(pf::make<OZLibraryView>()),
      m_scroll(pf::make<pf::ScrollView>()),
      m_table(pf::make<OZLibraryTable>()),
      m_quickEdit(
          pf::make<OZQuickEditController>(std::make_shared<LibraryQuickEditHost>(document))) {
  m_tableView->setLibraryDocument(document);
  m_tableView->setLibraryRecordList(this);
  m_selectionBehavior.setDocument(document);
  m_tableView->setAutoresizesSubviews(true);
  m_scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  m_scroll->contentView()->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  m_scroll->setAutoresizesSubviews(true);
  m_scroll->contentView()->setAutoresizesSubviews(true);
  m_table->setAutoresizingMask(pf::View::WidthSizable);
  m_scroll->setDocumentView(m_table);
  m_tableView->addSubview(m_scroll);
  m_table->setDataSource(this);
  m_table->setDelegate(this);
  m_table->setTarget(this);
  m_table->setDoubleAction(pf::Selector("doubleAction:"));
  static_cast<OZLibraryTable&>(*m_table).setRecordList(this);
  // The header's strip runs along the table, a standard header bar high.
  m_headerView = pf::make<OZLibraryHeaderView>(pf::Rect(0, 0, m_table->frame().width(), 17));
  m_headerView->setTableView(m_table.get());
  m_headerView->setRecordList(this);
  m_table->setHeaderView(m_headerView);
  m_sortSpec.maxKeys = 5;
  // A selection the user makes reaches the quick-edit panel; one being put in place
  // reaches it once, at the end.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::Object>(m_table)),
      [this](const pf::Notification&) { UpdateQuickEdit(true); });
  // The columns come before the cached sort: loadCachedSort may sort, and the sorted column is
  // then looked up in m_displayFields, which displayColumns fills. Both need the document and the
  // table set up above.
  initDisplay();
  restoreRecordListLayout();
  loadCachedSort();
}

LibraryRecordList::~LibraryRecordList() {
  // The observer's block captured a bare this, so it must be gone before the list is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (CSearchController* search = quickSearchController()) {
    search->CancelSearch();
    search->SetResultHandler({});
    search->SetNoMatchHandler({});
  }
}

Ovalith::CBasePtr<HVServices::IDatabase> LibraryRecordList::database() const {
  // The layout, the cached sort and the record count all use the user database, so what
  // is written is what is read back.
  pf::Ref<LibraryDocument> document = m_document.lock();
  return document ? document->getUserDatabase() : nullptr;
}

// --- showing and selecting

void LibraryRecordList::setRecordList(HVServices::IRecordList* list) {
  // Row numbers mean nothing in another list, so the old selection goes before the rows change.
  // Callers that want to keep it note it beforehand, as a row or as records.
  m_table->deselectAll();
  // Holds the new list before the member lets the old one go; both may be the same object.
  Ovalith::CBasePtr<HVServices::IRecordList> shown(list);
  m_CurrentRecordList = shown;
  reloadData();
}

std::int64_t LibraryRecordList::numberOfRows() const {
  return m_CurrentRecordList ? m_CurrentRecordList->GetCount() : 0;
}

std::int64_t LibraryRecordList::numberOfSelectedRows() const {
  return m_table->numberOfSelectedRows();
}

std::vector<std::int64_t> LibraryRecordList::selectedRows() const {
  const auto& rows = m_table->selectedRowIndexes();
  return std::vector<std::int64_t>(rows.begin(), rows.end());
}

// An empty id stands for no record. Callers may pass the -1 that the table gives for no selected
// or clicked row, and then test the id instead of the row.
std::string LibraryRecordList::recordIDAtRow(std::int64_t row) const {
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!m_CurrentRecordList || row < 0 || m_CurrentRecordList->GetRecordKey(row, key.Out()) != 0 ||
      !key)
    return {};
  return key->c_str();
}

void LibraryRecordList::displayRecordList_recordSelection_selectedRecordList(
    HVServices::IRecordList* list, std::int32_t mode, HVServices::IRecordList* selection) {
  // While lowered, UpdateQuickEdit returns at once, so the selection changes below do not load one
  // reference after another into the panel, nor mark them read.
  m_bShouldUpdateLibWinViews = false;
  // Read now, because setRecordList takes the selection away.
  const long previousRow = m_table->selectedRow();
  // The list may be the one shown now: it is held before the old one is let go.
  Ovalith::CBasePtr<HVServices::IRecordList> shown(list);
  Ovalith::CBasePtr<HVServices::IRecordList> selected(selection);
  setRecordList(shown.get());
  const long rows = m_table->numberOfRows();
  // With row 9 selected before and 5 rows now, this is min(9, 4) = 4, the last row. Without a
  // former selection, or with an empty list, it is -1.
  const long previous = previousRow < 0 ? -1 : std::min(previousRow, rows - 1);
  if (rows > 0) {
    switch (mode) {
      case kSelectFirst:
        m_table->selectRowIndexes_byExtendingSelection({0}, false);
        break;
      // The given records are looked for first; only when none of them is in the list does the
      // former row, or the last one if the list got shorter, take their place.
      case kSelectGiven:
        selectByMembership(selected.get());
        if (m_table->numberOfSelectedRows() == 0 && previous >= 0)
          m_table->selectRowIndexes_byExtendingSelection({previous}, false);
        break;
      // Keeps the position, not the record: whatever reference now stands in that row is selected.
      case kKeepRow:
        if (previous >= 0) m_table->selectRowIndexes_byExtendingSelection({previous}, false);
        break;
      // Other modes leave nothing selected, since setRecordList has deselected.
      default:
        break;
    }
  }
  pf::Ref<LibraryDocument> document = m_document.lock();
  // Asked once, after the list is in place, and used for the read-only state, the search bar and
  // the list's own view.
  const std::int32_t shownMode = displayMode();
  // Mode 1 is the Trash, whose rows cannot be edited in the table even where the library can be
  // written.
  m_bIsTableViewReadOnly = (document && document->IsReadOnly()) || shownMode == 1;
  if (SearchBarLayoutController* bar = m_searchBar.get()) bar->setDisplayMode(shownMode);
  setDisplayMode(shownMode);
  // Must be raised before UpdateQuickEdit, which would otherwise do nothing and leave the panel on
  // the former reference.
  m_bShouldUpdateLibWinViews = true;
  UpdateQuickEdit(true);
  updateListToolbar();
}

void LibraryRecordList::setListToolbar(LibraryListToolbarController* bar) {
  m_listToolbar = pf::Weak<LibraryListToolbarController>(bar);
  // The bar gets its host before it is first filled, so that it can ask the list while it sets
  // itself up.
  if (bar) bar->setHost(this);
  updateListToolbar();
}

LibraryListToolbarController* LibraryRecordList::libraryListToolbarController() const {
  return m_listToolbar.get();
}

void LibraryRecordList::setSearchBarController(SearchBarLayoutController* bar) {
  m_searchBar = pf::Weak<SearchBarLayoutController>(bar);
}

SearchBarLayoutController* LibraryRecordList::searchBarController() const {
  return m_searchBar.get();
}

// The toolbar, the search bar and the list's own view are told the same mode together. The two
// bars are held weakly and skipped when they are gone.
void LibraryRecordList::setDisplayMode_panelTitle(std::int32_t mode, const pf::String& title) {
  if (LibraryListToolbarController* bar = m_listToolbar.get()) {
    bar->setDisplayMode(mode);
    bar->setHeader(title);
  }
  if (SearchBarLayoutController* bar = m_searchBar.get()) bar->setDisplayMode(mode);
  setDisplayMode(mode);
}

OZSharedGroupsViewController* LibraryRecordList::sharedGroupsViewController() {
  if (!m_sharedGroupsPanel) {
    m_sharedGroupsPanel = pf::make<OZSharedGroupsViewController>();
    // In the list's place, shown only while the shared-groups set is.
    if (pf::View* pane = m_sharedGroupsPanel->view()) {
      pane->setFrame(m_scroll->frame());
      pane->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
      pane->setHidden(m_shownView != 5);
      m_tableView->addSubview(pf::Ref<pf::View>(pane));
    }
  }
  // The window's group controller opens the groups; a window without one opens none.
  pf::Ref<LibraryDocument> document = m_document.lock();
  // Set on each call, not only when the panel is built, so the panel follows the document's
  // present group controller. A controller that is not an ISharedGroupOpener counts as none.
  m_sharedGroupsPanel->setSharedGroupController(
      document ? dynamic_cast<ISharedGroupOpener*>(document->getGroupController()) : nullptr);
  return m_sharedGroupsPanel.get();
}

// The mode goes first, since it brings the bar to the shared-groups page; the count and the groups
// follow. A title that cannot be converted is shown as empty.
void LibraryRecordList::displaySharedGroups(const DisplaySharedGroupsParams& params) {
  setDisplayMode_panelTitle(DisplaySharedGroupsParams::kSharedGroupsMode,
                            pf::String::fromWide(params.title).value_or(pf::String()));
  if (LibraryListToolbarController* bar = m_listToolbar.get())
    bar->displaySharedGroups(static_cast<std::int64_t>(params.sharedItems.size()));
  sharedGroupsViewController()->displaySharedGroups(&params);
}

SyncStatusViewController* LibraryRecordList::syncStatusViewController() {
  if (!m_syncStatusPane) {
    // The pane works with a bare pointer to this host, so the host is made first and kept in a
    // member.
    m_syncStatusHost = std::make_unique<LibrarySyncStatusHost>(m_document.get());
    m_syncStatusPane =
        LibraryPaneViews::makeSyncStatusPane(m_syncStatusHost.get(), m_scroll->frame());
    if (pf::View* pane = m_syncStatusPane->view()) {
      pane->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
      // Starts out of sight: asking for the controller does not by itself show the pane.
      pane->setHidden(true);
      m_tableView->addSubview(pf::Ref<pf::View>(pane));
    }
  }
  return m_syncStatusPane.get();
}

bool LibraryRecordList::isSyncActive() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  return document && !document->syncProgress().message.empty();
}

// No value means that there is no document. With a document but no synchronisation there is a
// value whose message is empty, which is how isSyncActive tells the two states apart.
std::optional<LibraryListToolbarHost::SyncProgress> LibraryRecordList::syncProgress() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return std::nullopt;
  const LibraryDocument::SyncProgress& running = document->syncProgress();
  SyncProgress progress;
  progress.minValue = running.minValue;
  progress.maxValue = running.maxValue;
  progress.value = running.value;
  progress.isIndeterminate = running.isIndeterminate;
  progress.message = pf::String::fromWide(running.message).value_or(pf::String());
  return progress;
}

void LibraryRecordList::updateListToolbar() {
  pf::Ref<LibraryListToolbarController> bar = m_listToolbar.lock();
  if (!bar) return;
  // The mode picks the page of the bar, and the count line that the next call fills belongs to the
  // shown page.
  bar->setDisplayMode(displayMode());
  bar->displayedReferencesDidChange(m_CurrentRecordList.get());
}

void LibraryRecordList::displayRecordList_selectedRecordList(HVServices::IRecordList* list,
                                                             HVServices::IRecordList* selection) {
  displayRecordList_recordSelection_selectedRecordList(list, kSelectGiven, selection);
}

void LibraryRecordList::selectByMembership(HVServices::IRecordList* selection) {
  // By the records each list holds, whatever the two lists' sizes: a selection as long as
  // the shown list need not hold the same records.
  Refloom::IRecordListExtension* extension = GetRecordListExtension();
  if (!selection || !m_CurrentRecordList || !extension) return;
  // The rows are gathered first and selected in one call, not one call for each row.
  SelectRowIndexesSink sink;
  (void)extension->DoForSelected(m_CurrentRecordList.get(), selection, &sink);
  // Extending equals replacing here, as setRecordList has just deselected. With no match the table
  // is left alone, and the caller sees 0 selected rows and falls back on the former one.
  if (!sink.rows.empty()) m_table->selectRowIndexes_byExtendingSelection(sink.rows, true);
}

void LibraryRecordList::sortAndDisplayRecordList_recordSelection_selectedRecordList(
    HVServices::IRecordList* list, std::int32_t mode, HVServices::IRecordList* selection) {
  // Puts the caller's own list in order, unlike sortRecordList, which works on a copy. Without
  // sort keys the list keeps the order it came in.
  if (list && !m_sortSpec.keys.empty()) (void)list->SortRecords(m_sortSpec.GetXML().c_str());
  displayRecordList_recordSelection_selectedRecordList(list, mode, selection);
  applySortIndicator();
}

// Shows the present list again to reuse the path that selects by membership. If none of the
// records is in the list, the row selected before stays selected.
void LibraryRecordList::selectRecords(HVServices::IRecordList* selection) {
  Ovalith::CBasePtr<HVServices::IRecordList> shown = m_CurrentRecordList;
  displayRecordList_recordSelection_selectedRecordList(shown.get(), kSelectGiven, selection);
}

// Null when there is no list, document or engine list to fill; an empty list when nothing is
// selected. Callers test for both. The records go in from the top row down, not in the order they
// were clicked.
Ovalith::CBasePtr<HVServices::IRecordList> LibraryRecordList::GetSelectedRecordList() const {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!m_CurrentRecordList || !document || !document->dbList()) return {};
  Ovalith::CBasePtr<HVServices::IRecordList> selected;
  if (document->dbList()->CreateRecordList(selected.Out()) != 0 || !selected) return {};
  for (long row : m_table->selectedRowIndexes()) {
    const std::string id = recordIDAtRow(row);
    if (!id.empty()) (void)selected->AddRecordKey(id.c_str());
  }
  return selected;
}

void LibraryRecordList::selectRows(std::vector<std::int64_t> rows) {
  m_table->selectRowIndexes_byExtendingSelection(std::set<long>(rows.begin(), rows.end()), false);
  UpdateQuickEdit(false);
}

// Asks the engine for the key of one row after another until the id matches, so the cost grows
// with the row. An id not in the list leaves selection and scroll position alone.
void LibraryRecordList::selectRefID_byExtendingSelection(const std::string& recordID, bool extend) {
  const std::int64_t rows = numberOfRows();
  for (std::int64_t row = 0; row < rows; ++row) {
    if (recordIDAtRow(row) != recordID) continue;
    m_table->selectRowIndexes_byExtendingSelection({static_cast<long>(row)}, extend);
    m_table->scrollRowToVisible(static_cast<long>(row));
    return;
  }
}

std::string LibraryRecordList::selectedRefID() const {
  const long row = m_table->selectedRow();
  return row < 0 ? std::string() : recordIDAtRow(row);
}

void LibraryRecordList::scrollToFirstSelectedRecord() {
  const auto& rows = m_table->selectedRowIndexes();
  if (rows.empty()) return;
  scrollRowToCenter(*rows.begin());
}

void LibraryRecordList::scrollRowToCenter(long row) {
  // Centred: the row and half a screen either side.
  if (auto* clip = m_scroll->contentView()) {
    const pf::Rect rect = m_table->rectOfRow(row);
    const double height = clip->frame().height();
    // A row from 1000 to 1020 in a clip 400 high scrolls to 1010 - 200 = 810. Near the top the
    // result would be negative and becomes 0.
    clip->scrollToPoint(pf::Point{0, std::max(0.0, (rect.minY() + rect.maxY()) / 2 - height / 2)});
  }
  m_table->scrollRowToVisible(row);
}

std::int64_t LibraryRecordList::scrolledRow() const {
  return m_table->lastScrolledRow();
}

// A range whose end is one past the last row, with rows partly in sight included. With steps of 20
// and 50 to 150 in sight, it runs from 2 (50 / 20 = 2.5, cut) to 8 (150 / 20 = 7.5, rounded up),
// so rows 2 to 7. The clamp keeps it within the list; an empty list gives 0 and 0.
std::pair<std::int64_t, std::int64_t> LibraryRecordList::visibleRows() const {
  const double step = m_table->rowHeight() + m_table->intercellSpacing().height;
  const pf::Rect shown = m_scroll->contentView()->documentVisibleRect();
  const std::int64_t rows = m_table->numberOfRows();
  const auto first = std::clamp<std::int64_t>(std::int64_t(shown.minY() / step), 0, rows);
  const auto last = std::clamp<std::int64_t>(std::int64_t(std::ceil(shown.maxY() / step)), 0, rows);
  return {first, last};
}

// The second value is one past the last row in sight, hence the comparison with the count itself.
// True for an empty list.
bool LibraryRecordList::isLastRowVisible() const {
  return visibleRows().second >= m_table->numberOfRows();
}

void LibraryRecordList::reloadData() {
  // Before the table asks for cells: the same row number may hold another record now.
  resetCurrentRow();
  const double width = m_scroll->contentView()->frame().width();
  // Only ever widens the table to its clip; a table with wider columns keeps its width and
  // scrolls.
  if (m_table->frame().width() < width)
    m_table->setFrameSize(pf::Size{width, m_table->frame().height()});
  m_table->reloadData();
}

void LibraryRecordList::UpdateQuickEdit(bool markRead) {
  // Callers that lower the flag must call this again after raising it, as a skipped update is not
  // made up for.
  if (!m_bShouldUpdateLibWinViews) return;
  // Of several selected rows, the panel shows the one the user selected last.
  const std::string id = selectedRefID();
  if (markRead && !id.empty() && Common::Preferences::bReadIfOpenInLibWindowPanes)
    markShownReferenceRead(id);
  // With nothing selected the id is empty and is still passed on, so that the panel lets go of the
  // former reference.
  m_quickEdit->setRecordInfo(id);
}

// Only a writable library and a reference outside the Trash are marked. A failure ends here and is
// logged, so the caller goes on to show the reference.
void LibraryRecordList::markShownReferenceRead(const std::string& recordID) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document || document->IsReadOnly() || document->recordInTrash(recordID.c_str()) ||
      !document->dbList())
    return;
  try {
    // The routine that stores a changed field takes a record list, so the one reference is wrapped
    // in one.
    Ovalith::CBasePtr<HVServices::IRecordList> one;
    HVServices::FailOnError(document->dbList()->CreateRecordList(one.Out()));
    HVServices::FailOnError(one->AddRecordKey(recordID.c_str()));
    OZRecord record;
    document->readRecord_record(recordID.c_str(), &record);
    // Only an unread reference is written; otherwise each selection would store the record again.
    if (record.GetField(HVServices::Fields::kRead).text != L"1")
      (void)_on_records_changed_in_grid_field_value(one.get(), HVServices::Fields::kRead, L"1");
  } catch (...) {
    // FailOnError has queued the engine's message; the reference is shown unmarked.
    Common::LogCaught();
  }
}

void LibraryRecordList::doubleAction(pf::Object*) {
  // A double click on the header or below the last row has no clicked row and opens nothing.
  if (m_table->clickedRow() >= 0) handleDoubleClick();
}

void LibraryRecordList::handleDoubleClick() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  CLibraryController* controller = document ? document->libraryController() : nullptr;
  if (!controller) return;
  // The controller takes it while the sync conflicts are shown.
  if (controller->DoubleClick(1, -1, false)) return;
  // Opened before the panel in it gets the keyboard, so that the user does not type into something
  // out of sight.
  if (ListDetailLayoutController* detail = listDetailController()) detail->openDetail();
  m_quickEdit->makeFirstResponder();
}

// True means that the key is used up here. Delete goes to the controllers through onDeleteKey,
// Return and Enter act like a double click, and other keys go on to the table.
bool LibraryRecordList::filterWindowEvent(const pf::Event& e) {
  constexpr std::uint16_t kReturnKeyCode = 36;
  constexpr std::uint16_t kEnterKeyCode = 76;
  // Other flags are not tested, so a key that carries the numeric-pad or function flag, as keypad
  // Enter and forward Delete do, still counts as plain.
  if (e.type != pf::EventType::KeyDown ||
      (e.modifierFlags &
       (pf::ShiftKeyMask | pf::ControlKeyMask | pf::OptionKeyMask | pf::CommandKeyMask)) != 0)
    return false;
  // Backspace, and the forward Delete key that keyboards of this desktop name Delete.
  constexpr std::uint16_t kDeleteKeyCode = 51;
  constexpr std::uint16_t kForwardDeleteKeyCode = 117;
  if (e.keyCode == kDeleteKeyCode || e.keyCode == kForwardDeleteKeyCode) {
    onDeleteKey(this);
    return true;
  }
  if (e.keyCode != kReturnKeyCode && e.keyCode != kEnterKeyCode) return false;
  // Return and Enter are used up even with nothing selected.
  if (m_table->numberOfSelectedRows() > 0) handleDoubleClick();
  return true;
}

void LibraryRecordList::tableView_didHandleKeyDown(pf::TableView& table, const pf::Event& e) {
  // Control, Option, Command, the numeric pad, Help and the function keys; Shift may be held.
  constexpr std::uint64_t kCommandLikeMask = 0xFC0000;
  // Shift is 0x20000 and Caps Lock 0x10000, both outside 0xFC0000, so capital letters pass. Arrow
  // keys carry the function flag and do not.
  if (e.type != pf::EventType::KeyDown || (e.modifierFlags & kCommandLikeMask) != 0) return;
  m_selectionBehavior.selectSortedRowIn_with_use(table, e, m_sortSpec.GetXML());
}

// Null as soon as one link from document to split is missing, such as before the window exists.
// Callers test for it.
ListDetailLayoutController* LibraryRecordList::listDetailController() const {
  pf::Ref<LibraryDocument> document = m_document.lock();
  pf::Window* window = document ? document->windowForSheet() : nullptr;
  auto* controller =
      window ? dynamic_cast<OZLibraryWindowController*>(window->windowController()) : nullptr;
  LibraryWindowLayout* layout = controller ? controller->layout() : nullptr;
  return layout ? layout->listDetailController() : nullptr;
}

// Asks the controllers which group is shown and turns the answer into the modes listed at
// LibraryListToolbarHost::displayMode. Library references, 0, is also the result without a
// document or an answer.
std::int32_t LibraryRecordList::displayMode() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return 0;
  using Controller::DisplayedGroupMsg;
  HVServices::ParameterVector answer;
  // The vector goes in empty and comes back filled, which is why the message is sent undeferred
  // and read right after.
  if (document->sendControllerNotification_pParams_bDefer(DisplayedGroupMsg::kCode, &answer,
                                                          false) == 0)
    return 0;
  // The answer names the group set and the group's index in it.
  const DisplayedGroupMsg shown = DisplayedGroupMsg::Read(answer);
  // Both the set and the group are needed below.
  if (shown.answered < 2) return 0;
  if (shown.set == Controller::GroupSetPart::kSyncProfile) return 4;
  // Group -1 is the online search itself, mode 3; a real index such as 4 is one of its groups,
  // mode 2.
  if (shown.set == Controller::GroupSetPart::kOnlineSearch) return shown.group == -1 ? 3 : 2;
  // The Trash is one group of the automatic set. The set's other groups fall through to 0 and show
  // as library references.
  if (shown.set == Controller::GroupSetPart::kAutomatic &&
      shown.group == DisplayedGroupMsg::kTrashGroup)
    return 1;
  if (shown.set == Controller::GroupSetPart::kSharedGroups) return 5;
  return 0;
}

bool LibraryRecordList::showsOnlineSearchGroup() {
  // Asked by the tab's own group: the group controller's displayed group is the active tab's.
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document || m_tabInfo.strID.empty()) return false;
  // The message carries a pointer to this pair and the answer is written through it, so the pair
  // must outlive the call, which is therefore not deferred.
  std::pair<std::int64_t, std::int64_t> parts{0, 0};
  HVServices::ParameterVector ask =
      Controller::GroupPartCodesMsg{m_tabInfo.strID.c_str(), &parts}.Pack();
  // An index below 0 is the online search without a group and does not count.
  return document->sendControllerNotification_pParams_bDefer(Controller::GroupPartCodesMsg::kCode,
                                                             &ask, false) != 0 &&
         parts.first == Controller::GroupSetPart::kOnlineSearch && parts.second >= 0;
}

// --- sorting

bool LibraryRecordList::holdsWholeLibrary(HVServices::IRecordList* list) const {
  // Exactly the library's records: the count alone would take a group of as many
  // records (or one holding another library's) for the library.
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  Refloom::IRecordListExtension* extension = GetRecordListExtension();
  // The cheap comparison of counts comes first and spares most groups the two differences below.
  if (!db || !list || !extension || list->GetCount() != db->GetRecordCount()) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> all, missing, foreign;
  if (db->GetAllRecords(all.Out()) != 0 || !all) return false;
  // With a library of records 1, 2 and 3 and a list of 1, 2 and 9, the counts agree but record 3
  // is missing, so the answer is no. The second difference then looks for records that the library
  // does not have.
  if (extension->Difference(all.get(), list, missing.Out()) != 0 || !missing ||
      missing->GetCount() != 0)
    return false;
  return extension->Difference(list, all.get(), foreign.Out()) == 0 && foreign &&
         foreign->GetCount() == 0;
}

// Returns false with the shown list, the stored sort and the selection unchanged. The copy makes
// that possible: the member is replaced only after the engine has accepted the order.
bool LibraryRecordList::sortRecordList(SortSpec spec) {
  Refloom::IRecordListExtension* extension = GetRecordListExtension();
  if (!m_CurrentRecordList || !extension) return false;
  // Noted as records, not as rows, because sorting moves the rows.
  Ovalith::CBasePtr<HVServices::IRecordList> noted = GetSelectedRecordList();
  Ovalith::CBasePtr<HVServices::IRecordList> copy;
  if (extension->Copy(m_CurrentRecordList.get(), copy.Out()) != 0 || !copy) return false;
  const std::string xml = spec.GetXML();
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  Refloom::IDatabaseExtension* dbExtension = GetDatabaseExtension();
  HVServices::HVResult code = 0;
  // For the whole library the engine also keeps the sorted order, which loadCachedSort reads back.
  // A group is only sorted, since its order must not pass for the library's.
  if (db && dbExtension && holdsWholeLibrary(copy.get())) {
    code = dbExtension->SortAndCacheRecords(db.get(), xml.c_str(), copy.get());
  } else {
    Ovalith::CBasePtr<HVServices::IProgress> progress(
        Refloom::IProgressCallbackImp::CreateProgress());
    code = extension->SortRecordList(copy.get(), xml.c_str(), progress.get(), 1);
  }
  if (code != 0) return false;
  m_bShouldUpdateLibWinViews = false;
  // Stored before applySortIndicator, which takes the field and direction to mark from it.
  m_sortSpec = spec;
  setRecordList(copy.get());
  applySortIndicator();
  if (noted && noted->GetCount() > 0) {
    // This shows the sorted list a second time, now with the selection, and raises the flag and
    // fills the panel itself.
    selectRecords(noted.get());
    scrollToFirstSelectedRecord();
  }
  // Needed when nothing was selected, as selectRecords has not raised it then.
  m_bShouldUpdateLibWinViews = true;
  return true;
}

bool LibraryRecordList::reapplyLastSortSpec() {
  return sortRecordList(m_sortSpec);
}

void LibraryRecordList::reloadRecordList() {
  // A successful sort has reloaded the table already. When it is refused, or no list is shown, the
  // rows are at least read again.
  if (!reapplyLastSortSpec()) reloadData();
}

// Shows the whole library in its stored order, replacing whatever list was shown. The selection is
// noted as records before and put back after. Without a database or engine nothing changes.
void LibraryRecordList::loadCachedSort() {
  Ovalith::CBasePtr<HVServices::IRecordList> noted;
  if (m_table->numberOfSelectedRows() > 0) noted = GetSelectedRecordList();
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!db || !extension) return;
  Ovalith::CBasePtr<HVServices::IString> xml;
  Ovalith::CBasePtr<HVServices::IRecordList> cached;
  (void)extension->GetCachedSort(db.get(), xml.Out(), cached.Out());
  if (xml) (void)m_sortSpec.SetXML(xml->c_str());
  // The cached list is in order already and is shown as it is. Otherwise all records are fetched,
  // shown and then sorted by the stored keys, if there are any.
  if (cached) {
    setRecordList(cached.get());
  } else {
    Ovalith::CBasePtr<HVServices::IRecordList> all;
    if (db->GetAllRecords(all.Out()) != 0 || !all) return;
    setRecordList(all.get());
    // Without a stored order there is nothing to sort by.
    if (!m_sortSpec.keys.empty()) (void)sortRecordList(m_sortSpec);
  }
  if (noted) selectRecords(noted.get());
  // Takes the mark off the column; pasteClipboard puts it back with applySortIndicator after this
  // call.
  if (OZListColumn* column = lastSortedColumn()) ShowSortIndicator(*m_table, *column, {});
}

// The order kept for the whole library is redone even when a group is shown, so that it follows
// the new preferences too; then the shown list is sorted again by its own keys.
void LibraryRecordList::sortPrefsChanged() {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  if (!extension) return;
  Ovalith::CBasePtr<HVServices::IProgress> progress(
      Refloom::IProgressCallbackImp::CreateProgress());
  if (db) (void)extension->RedoCachedSort(db.get(), progress.get());
  (void)reapplyLastSortSpec();
}

void LibraryRecordList::tableView_didClickTableColumn(pf::TableView&, pf::TableColumn& column) {
  tableView_didClickTableColumn(column);
}

void LibraryRecordList::tableView_didClickTableColumn(pf::TableColumn& column) {
  // A copy takes the new primary field, so that a refused sort leaves m_sortSpec as it was.
  SortSpec spec = m_sortSpec;
  // A column's identifier is its field number in decimal text, here and in the data source method.
  spec.ResetPrimaryField(static_cast<HVServices::FieldID>(std::atoi(column.identifier().c_str())));
  if (!sortRecordList(spec)) return;
  HVServices::FieldID field = 0;
  bool ascending = true;
  // Read back from the stored sort, because the direction is settled there and not by the click.
  m_sortSpec.GetFieldSpec(0, field, ascending);
  OZListColumn* previous = lastSortedColumn();
  auto* clicked = dynamic_cast<OZListColumn*>(&column);
  // Clicking the same column again only changes its mark, so that column is not cleared first. The
  // marks go on the clicked column itself, not on one looked up by field as in applySortIndicator.
  if (previous && previous != clicked) ShowSortIndicator(*m_table, *previous, {});
  if (clicked) {
    ShowSortIndicator(*m_table, *clicked,
                      ascending ? "NSAscendingSortIndicator" : "NSDescendingSortIndicator");
    m_lastSortedColumn = pf::Weak<OZListColumn>(clicked);
  }
  reloadData();
}

OZListColumn* LibraryRecordList::lastSortedColumn() const {
  return m_lastSortedColumn.get();
}

void LibraryRecordList::applySortIndicator() {
  HVServices::FieldID field = 0;
  bool ascending = true;
  m_sortSpec.GetFieldSpec(0, field, ascending);
  // Stays null when the sort field has no column. The old mark is then taken off and no new one
  // set, so the header does not show an order by some other column.
  OZListColumn* column = nullptr;
  const auto at = std::find(m_displayFields.begin(), m_displayFields.end(), field);
  if (field != 0 && at != m_displayFields.end()) {
    const auto index = static_cast<std::size_t>(at - m_displayFields.begin());
    if (index < m_table->tableColumns().size())
      column = dynamic_cast<OZListColumn*>(m_table->tableColumns()[index].get());
  }
  OZListColumn* previous = lastSortedColumn();
  if (previous && previous != column) ShowSortIndicator(*m_table, *previous, {});
  if (column)
    ShowSortIndicator(*m_table, *column,
                      ascending ? "NSAscendingSortIndicator" : "NSDescendingSortIndicator");
  // A null column is remembered as well, so the next call has no old mark to clear.
  m_lastSortedColumn = pf::Weak<OZListColumn>(column);
}

// --- columns

void LibraryRecordList::displayColumns(bool useStoredWidths) {
  std::optional<std::vector<double>> widths;
  if (useStoredWidths) widths = OZListColumns::GetColumnWidths();
  m_displayFields = OZListColumns::GetDisplayFields();
  const std::vector<std::wstring> headings = OZListColumns::GetDisplayHeaders();
  // The menu is made from the shown fields, so it is dropped here and built anew when headerMenu
  // is next asked.
  m_headerMenu = nullptr;
  OZListColumns::applyColumns(*m_table, m_displayFields, headings, widths);
  // The columns have just been laid out anew, so the mark has to be put on the right one again.
  applySortIndicator();
}

pf::Menu* LibraryRecordList::headerMenu() {
  if (!m_headerMenu) m_headerMenu = OZListColumns::headerMenu(m_displayFields, this);
  return m_headerMenu.get();
}

void LibraryRecordList::onLibraryHeaderMenuHit(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item || !item->representedObject().isInteger()) return;
  const auto chosen = static_cast<HVServices::FieldID>(item->representedObject().integerValue());
  // Starts from the stored choice, not from the table, and changes only what is stored; the table
  // takes it up through displayColumns.
  OZListColumns::Choice current{OZListColumns::GetDisplayFields(),
                                OZListColumns::GetDisplayHeaders(),
                                OZListColumns::GetColumnWidths().value_or(std::vector<double>())};
  const OZListColumns::Choice next = OZListColumns::toggleField(
      current, chosen, Common::WideText(item->title()), m_menuFromColumn);
  // Widths are kept by position, like fields and headings. They are stored ahead of the fields
  // they belong to, as in tableViewColumnDidMove.
  OZListColumns::setColumnWidths(next.widths);
  OZListColumns::setDisplayFields_headings(next.fields, next.headings);
}

// Turns a column's index in the table into its position among the stored fields. With the fields
// A, empty, B, column 0 is position 0, column 1 is position 2, and column 2 gives -1. The count
// rises only at positions that are not empty, since the test before it cuts the expression short.
long LibraryRecordList::positionOfColumn(long column) const {
  // Empty positions have no column: the table's columns are the other positions in order.
  long seen = -1;
  for (std::size_t i = 0; i < m_displayFields.size(); ++i)
    if (m_displayFields[i] != OZListColumns::kEmptyField && ++seen == column)
      return static_cast<long>(i);
  return -1;
}

// One width for each position, empty ones included. With 3 stored widths and 5 fields, positions 3
// and 4 get the defaults of their fields, so callers can write to a position within the fields.
std::vector<double> LibraryRecordList::positionWidths() const {
  std::vector<double> widths = OZListColumns::GetColumnWidths().value_or(std::vector<double>());
  for (std::size_t i = widths.size(); i < m_displayFields.size(); ++i)
    widths.push_back(OZListColumns::GetColumnWidthDefaults(m_displayFields[i]));
  return widths;
}

// Stores the widths of the table's present columns, cut to whole points: 120.7 becomes 120.
// Positions without a column keep the width they had.
void LibraryRecordList::setColumnWidths() {
  std::vector<double> widths = positionWidths();
  const auto& columns = m_table->tableColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const long position = positionOfColumn(static_cast<long>(i));
    if (position >= 0 && static_cast<std::size_t>(position) < widths.size())
      widths[static_cast<std::size_t>(position)] = std::trunc(columns[i]->width());
  }
  OZListColumns::setColumnWidths(widths);
}

void LibraryRecordList::setColumnWidth(pf::TableColumn& column) {
  const auto& columns = m_table->tableColumns();
  const auto at =
      std::find_if(columns.begin(), columns.end(),
                   [&](const pf::Ref<pf::TableColumn>& c) { return c.get() == &column; });
  // A column that is not in this table has no position, and nothing is stored for it.
  if (at == columns.end()) return;
  const long position = positionOfColumn(static_cast<long>(at - columns.begin()));
  std::vector<double> widths = positionWidths();
  if (position < 0 || static_cast<std::size_t>(position) >= widths.size()) return;
  widths[static_cast<std::size_t>(position)] = column.width();
  OZListColumns::setColumnWidths(widths);
}

void LibraryRecordList::tableViewColumnDidResize(pf::TableColumn& column, double oldWidth) {
  setColumnWidth(column);
  const auto& columns = m_table->tableColumns();
  // Only the last column made narrower is fitted again, as that leaves a gap at its right. Its
  // width is stored before the fitting.
  if (!columns.empty() && columns.back().get() == &column && column.width() < oldWidth)
    OZListColumns::sizeLastColumnToFit(*m_table);
}

void LibraryRecordList::tableViewColumnDidMove(long oldColumn, long newColumn) {
  // The table has moved its column already, but the stored fields are still in the old order. Both
  // positions are counted in that old order.
  m_displayFields = OZListColumns::GetDisplayFields();
  const long oldIndex = positionOfColumn(oldColumn);
  const long newIndex = positionOfColumn(newColumn);
  std::vector<HVServices::FieldID> fields = m_displayFields;
  std::vector<std::wstring> headings = OZListColumns::GetDisplayHeaders();
  // There may be fewer headings than fields; padded with empty ones, the erase and insert below
  // stay in range.
  headings.resize(std::max(headings.size(), fields.size()));
  const auto count = static_cast<long>(fields.size());
  if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) return;
  // Taken out first, then put in at the new index. Moving position 0 to 2 in A, B, C, D gives B,
  // C, D and then B, C, A, D. The headings go through the same steps, so that each stays with its
  // field.
  const HVServices::FieldID field = fields[static_cast<std::size_t>(oldIndex)];
  fields.erase(fields.begin() + oldIndex);
  fields.insert(fields.begin() + newIndex, field);
  const std::wstring heading = headings[static_cast<std::size_t>(oldIndex)];
  headings.erase(headings.begin() + oldIndex);
  headings.insert(headings.begin() + newIndex, heading);
  // Takes the widths from the table, whose columns already stand in the new order.
  setColumnWidths();
  OZListColumns::setDisplayFields_headings(fields, headings);
}

// --- cells

long LibraryRecordList::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(numberOfRows());
}

// No field list asks for the whole record, as callers need that read fields without a column.
bool LibraryRecordList::readRow(long row) {
  return readRow(row, nullptr);
}

// Reads just the part of the record that the columns need, when that is enough for the field.
// Field 0 names no particular field: fontForRow passes none, since the read mark it looks at is in
// every part.
bool LibraryRecordList::readRowForCells(long row, HVServices::FieldID field) {
  using F = HVServices::Fields;
  const FieldList& fields = cellFields();
  // A field no column shows is in the whole record only.
  const bool held = field == 0 || field == OZListColumns::kEmptyField || field == F::kType ||
                    field == F::kAdded || field == F::kModified ||
                    std::find(fields->begin(), fields->end(), field) != fields->end();
  return readRow(row, held ? fields : nullptr);
}

const LibraryRecordList::FieldList& LibraryRecordList::cellFields() {
  // The same shared list must be returned as long as the columns stay the same. Kept rows are
  // matched by comparing this pointer, not the fields in it, so a new list on each call would make
  // every kept part useless.
  if (m_cellFields && m_cellFieldsFor == m_displayFields) return m_cellFields;
  using F = HVServices::Fields;
  // The type and the dates come with every row; the font and the tooltip read the read mark.
  std::vector<HVServices::FieldID> fields{F::kRead};
  for (HVServices::FieldID field : m_displayFields)
    if (field != OZListColumns::kEmptyField && field != F::kType && field != F::kAdded &&
        field != F::kModified && std::find(fields.begin(), fields.end(), field) == fields.end())
      fields.push_back(field);
  // A new list: the rows read for other columns serve no cell.
  m_cellFields = std::make_shared<const std::vector<HVServices::FieldID>>(std::move(fields));
  m_cellFieldsFor = m_displayFields;
  return m_cellFields;
}

// Leaves the record in m_currentRecord for the caller. It tries the row read last, then the kept
// rows, then the engine: first for the rows in sight together, then for this row alone. On false
// the record is empty and m_currentRow is -1.
bool LibraryRecordList::readRow(long row, const FieldList& fields) {
  // The whole record serves every reader; a part only the readers of that part.
  const auto serves = [&fields](const FieldList& held) { return !held || held == fields; };
  // Cells of one row tend to be asked for one after another, and this answers all but the first
  // without a search.
  if (m_currentRow == row && serves(m_currentFields)) return true;
  // Cleared before anything can fail, so that a failed read is not taken for this row the next
  // time.
  m_currentRow = -1;
  m_currentRecord = OZRecord();
  m_currentFields.reset();
  if (!m_CurrentRecordList) return false;
  const std::int64_t count = numberOfRows();
  if (row < 0 || row >= count) return false;
  // Read with the rows, not with each of them: a change of it reloads the list.
  if (!m_firstAuthorsOnly)
    m_firstAuthorsOnly = pf::UserDefaults::standard().integerForKey("displayMultipleAuthors") != 1;
  // Kept rows are found by row number, which holds for one list at one length. Records appended to
  // the same list change the count and empty the store too.
  if (m_readRecordsFrom != m_CurrentRecordList.get() || m_readRecordsCount != count) {
    m_readRecords.clear();
    m_readRecordsFrom = m_CurrentRecordList.get();
    m_readRecordsCount = count;
  }
  // Copies a kept record into the current one. A row kept with fewer fields than are wanted counts
  // as not kept and is read again.
  const auto takeKept = [&] {
    const auto kept = m_readRecords.find(row);
    if (kept == m_readRecords.end() || !serves(kept->second.fields)) return false;
    m_currentRecord = kept->second.record;
    m_currentFields = kept->second.fields;
    m_currentRow = row;
    return true;
  };
  if (takeKept()) return true;
  // A row drawn that is not kept: the rows in sight not kept yet are read with it, together.
  if (fields && readRowsInSight(row, fields) && takeKept()) return true;
  try {
    // One counter is for records, the other for calls to the engine: 30 rows read together add 30
    // to the first and 1 to the second.
    ++m_recordReads;
    ++m_recordReadCalls;
    if (fields)
      LoadRecordFields(m_CurrentRecordList.get(), row, *fields, m_currentRecord);
    else
      LoadXML(m_CurrentRecordList.get(), row, m_currentRecord);
  } catch (...) {
    // Drawing never raises an alert: the cell shows its default instead.
    Common::LogCaughtOnce();
    // The engine's message is taken back, or it would wait to be shown later for a cell that was
    // merely drawn.
    FailureReporter::shared().clearLastError();
    m_currentRecord = OZRecord();
    return false;
  }
  // About two screens of rows: scrolling far reads new rows anyway.
  if (m_readRecords.size() >= kReadRecordsKept) m_readRecords.clear();
  // Replaces an entry for the row that held other fields; a plain insert would leave the old one
  // in place.
  m_readRecords.insert_or_assign(row, ReadRecord{m_currentRecord, fields});
  m_currentFields = fields;
  m_currentRow = row;
  return true;
}

// Reads in one call the rows in sight that are not yet kept in a form that serves. False sends
// readRow on to read its row alone. True does not promise that row, which is why readRow looks
// into the store again afterwards.
bool LibraryRecordList::readRowsInSight(long row, const FieldList& fields) {
  const auto sight = visibleRows();
  const std::int64_t first = sight.first;
  // One call fetches no more rows than the store may keep, however tall the window is.
  const std::int64_t last =
      std::min<std::int64_t>(sight.second, first + std::int64_t(kReadRecordsKept));
  // A row out of sight gains nothing from those in sight and is read alone.
  if (row < first || row >= last) return false;
  const auto serves = [&fields](const ReadRecord& kept) {
    return !kept.fields || kept.fields == fields;
  };
  std::vector<std::int64_t> rows;
  rows.reserve(static_cast<std::size_t>(last - first));
  for (std::int64_t r = first; r < last; ++r)
    if (const auto kept = m_readRecords.find(r);
        kept == m_readRecords.end() || !serves(kept->second))
      rows.push_back(r);
  // The row alone: the one-row read costs the same.
  if (rows.size() < 2) return false;
  std::vector<std::optional<OZRecord>> read;
  try {
    ++m_recordReadCalls;
    LoadRecordsFields(m_CurrentRecordList.get(), rows, *fields, read);
  } catch (...) {
    // The rows are read one by one then, each failing alone.
    Common::LogCaughtOnce();
    FailureReporter::shared().clearLastError();
    return false;
  }
  // Room for them: the rows out of sight go first, those in sight stay.
  if (m_readRecords.size() + rows.size() > kReadRecordsKept)
    std::erase_if(m_readRecords, [&](const auto& kept) {
      // Rows in sight that were read for other columns go too, as they serve no cell any more.
      return kept.first < first || kept.first >= last || !serves(kept.second);
    });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // read[i] belongs to rows[i]. A row that came back without a record is not kept; if it is the
    // one asked for, readRow reads it alone.
    if (!read[i]) continue;
    ++m_recordReads;
    m_readRecords.insert_or_assign(rows[i], ReadRecord{std::move(*read[i]), fields});
  }
  return true;
}

bool LibraryRecordList::rowIsReadOnly(long row) {
  if (m_bIsTableViewReadOnly) return true;
  pf::Ref<LibraryDocument> document = m_document.lock();
  // Without a document there is nowhere to write, so the row counts as read-only.
  if (!document) return true;
  return document->IsReadOnly() || document->recordInTrash(recordIDAtRow(row).c_str());
}

OZListCell LibraryRecordList::cellAt(long row, HVServices::FieldID field) {
  // This is what an unreadable row shows: an image cell without an image, or the text "Error".
  OZListCell cell;
  if (OZRecordListCells::isImageField(field))
    cell.kind = OZListCell::Kind::Image;
  else
    cell.text = L"Error";
  if (!readRowForCells(row, field)) return cell;
  OZListCellContext context;
  // Not set until a row has been read. The fallback agrees with an unset preference, which reads
  // as 0 and so as first authors only.
  context.firstAuthorsOnly = m_firstAuthorsOnly.value_or(true);
  context.highlight = m_highlight;
  context.terms = m_terms;
  context.highlightedField = m_highlightedField;
  context.typeName = referenceTypeName;
  // Rating cells look different in a selected row while the table has the keyboard. Whether the
  // row can be changed is asked only then, which spares the question about the Trash for the other
  // cells drawn.
  if (field == HVServices::Fields::kRating) {
    pf::Window* window = m_table->window();
    context.selectedInFocus =
        m_table->isRowSelected(row) && window && window->firstResponder() == m_table.get();
    if (context.selectedInFocus) context.readOnly = rowIsReadOnly(row);
  }
  return OZRecordListCells::cell(m_currentRecord, field, context);
}

pf::Value LibraryRecordList::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                     pf::TableColumn& column,
                                                                     long row) {
  const auto field = static_cast<HVServices::FieldID>(std::atoi(column.identifier().c_str()));
  const OZListCell cell = cellAt(row, field);
  // An image cell shows its image, which a display draws; nothing when there is none.
  if (cell.kind == OZListCell::Kind::Image) {
    pf::Ref<pf::Image> image = OZImageExtensions::imageNamed(cell.image);
    return image ? pf::Value(pf::Ref<pf::Object>(image)) : pf::Value();
  }
  return ListCellValue::of(cell);
}

// An unreadable row takes the regular font. Bold needs both the preference and an unread record,
// read from m_currentRecord, which the call above has just filled.
pf::Ref<pf::Font> LibraryRecordList::fontForRow(long row) {
  if (!readRowForCells(row)) return m_libraryFont;
  const bool bold = static_cast<bool>(Common::Preferences::bBoldUnreadReferences) &&
                    !OZRecordListCells::isRead(m_currentRecord);
  return bold ? m_boldLibraryFont : m_libraryFont;
}

std::wstring LibraryRecordList::toolTipAt(long row, HVServices::FieldID field) {
  // Only the read column has a tooltip. For other fields the record is not even read.
  if (field != HVServices::Fields::kRead || row < 0 || row >= numberOfRows() ||
      !readRowForCells(row, field))
    return {};
  return OZRecordListCells::toolTip(m_currentRecord, field, rowIsReadOnly(row));
}

// --- search highlight and quick search

void LibraryRecordList::enableSearchHighlight(bool on) {
  enableSearchHighlight_withTerms_withFieldID(on, {}, 0);
}

void LibraryRecordList::enableSearchHighlight_withTerms_withFieldID(
    bool on, const std::vector<std::wstring>& terms, HVServices::FieldID field) {
  m_highlight = on;
  // Empty terms leave the former ones in place, so enableSearchHighlight can switch the marks off
  // and on without knowing them.
  if (!terms.empty()) m_terms = terms;
  m_highlightedField = field;
  // The panel marks the same terms in the reference's fields.
  std::vector<pf::String> shown;
  if (on)
    for (const std::wstring& term : m_terms)
      shown.push_back(pf::String::fromWide(term).value_or(pf::String()));
  m_quickEdit->enableSearchHighlight_withTerms_withFieldID(on, shown, field);
}

void LibraryRecordList::searchHit(const std::wstring& text, HVServices::FieldID chosenField) {
  m_searchText = text;
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return;
  // Emptying the field ends the search: the one running is stopped first, then the list goes back
  // to its group.
  if (text.empty()) {
    cancelQuickSearch();
    clearSearchResults();
    return;
  }
  // The message carries pointers to these two locals and the terms are filled in through it, so
  // they must live until the undeferred call returns.
  std::wstring query = text;
  std::vector<std::wstring> terms;
  // Listening starts before the search is sent, so that a result which comes at once is not
  // missed.
  listenForQuickSearch(chosenField);
  HVServices::ParameterVector params = Controller::QuickSearchMsg{&query, &terms}.Pack();
  (void)document->sendControllerNotification_pParams_bDefer(Controller::QuickSearchMsg::kCode,
                                                            &params, false);
  // Comes after the message, which supplies the terms to mark.
  markQuickSearchHits(terms, chosenField);
}

// The marks go first, so that the group, when it is shown again, is drawn without them.
void LibraryRecordList::clearSearchResults() {
  enableSearchHighlight(false);
  reloadData();
  (void)sendGroupMessage(Controller::WindowMsg::kDisplayCurrentGroup);
  redisplayLibraryRecords();
}

// Returns what the controller answers, or 0 without a controller or after an exception. Exceptions
// end here, so callers such as tabDidBecomeActive go on with their remaining steps.
std::int64_t LibraryRecordList::sendGroupMessage(std::int64_t code) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  CLibraryController* controller = document ? document->libraryController() : nullptr;
  if (!controller) return 0;
  try {
    // Through the window, which relays it to the group controller.
    HVServices::ParameterVector params;
    Controller::RelayMsg{code, false}.Wrap(params);
    return controller->Message(Controller::RelayMsg::kCode, &params, false);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// --- tabs and layout

double LibraryRecordList::detailsWidthSetting() const {
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  const std::optional<double> width =
      db && GetDatabaseExtension() ? numericProperty(db.get(), kPropDetailWidth) : std::nullopt;
  if (!width || *width <= 0) return kDefaultDetailWidth;
  ListDetailLayoutController* split = listDetailController();
  // 0 when there is no split yet; the stored width is then taken without a limit.
  const double maximum = split ? split->maximumDetailsThickness() : 0;
  // With a maximum of 900, a stored 700.6 gives 700, while a stored 1200 gives the default 512,
  // not 900. With a maximum of 400, the same 1200 gives 400.
  if (maximum <= 0 || *width <= maximum) return std::trunc(*width);
  return std::min(maximum, kDefaultDetailWidth);
}

bool LibraryRecordList::detailsIsOpenSetting() const {
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  if (!db || !GetDatabaseExtension()) return true;
  return boolProperty(db.get(), kPropDetailOpen).value_or(true);
}

void LibraryRecordList::initDisplay() {
  displayColumns(true);
  _update_fonts();
}

CLibraryController* LibraryRecordList::getController() const {
  pf::Ref<LibraryDocument> document = m_document.lock();
  return document ? document->libraryController() : nullptr;
}

// An empty name, an unset size, which reads as 0, and a font that is not installed all lead to the
// user font, where size 0 means its default size.
pf::Ref<pf::Font> LibraryRecordList::_get_preference_font_withSize(std::string_view nameKey,
                                                                   std::string_view sizeKey) {
  const pf::UserDefaults& defaults = pf::UserDefaults::standard();
  const std::optional<std::string> name = defaults.stringForKey(nameKey);
  const double size = defaults.doubleForKey(sizeKey);
  if (name && !name->empty() && size > 0)
    if (pf::Ref<pf::Font> font = pf::Font::fontWithName(*name, size)) return font;
  return pf::Font::userFontOfSize(0);
}

Ovalith::CBasePtr<Refloom::IParsedRecord> LibraryRecordList::GetRecordForRow(
    std::int64_t row) const {
  const std::int64_t count = numberOfRows();
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!m_CurrentRecordList || count <= 0 || !parser) return {};
  // Of 10 rows, 12 becomes 9 and -1 becomes 0. Since a missing selection would thus yield the
  // first record, getFieldForSelectedRecord_contents tests the row before it calls this.
  row = std::clamp<std::int64_t>(row, 0, count - 1);
  Ovalith::CBasePtr<HVServices::IString> key;
  if (m_CurrentRecordList->GetRecordKey(row, key.Out()) != 0 || !key) return {};
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (parser->ParseListRecord(m_CurrentRecordList.get(), key->c_str(), record.Out()) != 0)
    return {};
  return record;
}

// False means no selected row or a record that cannot be read, and leaves contents alone. An empty
// field is true with empty contents, which is why getFieldForSelectedRecordIsNotEmpty tests both.
bool LibraryRecordList::getFieldForSelectedRecord_contents(HVServices::FieldID field,
                                                           std::wstring& contents) const {
  const long row = m_table->selectedRow();
  if (row < 0) return false;
  Ovalith::CBasePtr<Refloom::IParsedRecord> record = GetRecordForRow(row);
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (!record || record->GetFieldText(field, text.Out()) != 0 || !text) return false;
  contents = text->c_str() ? text->c_str() : L"";
  return true;
}

bool LibraryRecordList::getFieldForSelectedRecordIsNotEmpty(HVServices::FieldID field) const {
  std::wstring contents;
  return getFieldForSelectedRecord_contents(field, contents) && !contents.empty();
}

void LibraryRecordList::restoreRecordListLayout() {
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  if (!db || !GetDatabaseExtension()) return;
  // Starts from the defaults; a property that is absent or unreadable keeps its default.
  Layout layout;
  if (auto mode = numericProperty(db.get(), kPropSearchMode))
    layout.searchMode = *mode >= 1 ? 2 : 1;
  layout.detailWidth = detailsWidthSetting();
  layout.detailOpen = detailsIsOpenSetting();
  if (auto closed = boolProperty(db.get(), kPropPreviewClosed)) layout.previewOpen = !*closed;
  if (auto height = numericProperty(db.get(), kPropPreviewHeight))
    layout.previewHeight = std::trunc(*height);
  // A negative tab becomes 0, and a fraction is cut: 2.7 gives tab 2.
  if (auto tab = numericProperty(db.get(), kPropDetailTab))
    layout.detailActiveTab = *tab > 0 ? static_cast<std::int32_t>(*tab) : 0;
  m_layout = layout;
  m_quickEdit->changeTab(layout.detailActiveTab);
}

void LibraryRecordList::saveRecordListLayout() {
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!db || !extension) return;
  // The panel knows which tab the user chose last, so it is asked just before writing.
  m_layout.detailActiveTab = m_quickEdit->tab();
  // Writes what restoreRecordListLayout reads back: search mode 2 as "1", sizes as whole numbers,
  // and the preview as closed instead of open.
  auto set = [&](std::int32_t id, const std::string& value) {
    (void)extension->SetDatabaseProperty(db.get(), id, value.c_str());
  };
  set(kPropSearchMode, m_layout.searchMode == 2 ? "1" : "0");
  set(kPropDetailWidth,
      integerText(m_layout.detailWidth > 0 ? m_layout.detailWidth : kDefaultDetailWidth));
  set(kPropDetailOpen, m_layout.detailOpen ? "1" : "0");
  set(kPropDetailTab, std::to_string(m_layout.detailActiveTab));
  set(kPropPreviewHeight, integerText(m_layout.previewHeight));
  set(kPropPreviewClosed, m_layout.previewOpen ? "0" : "1");
}

void LibraryRecordList::setSearchTableController(SearchTableController* table) {
  m_searchTable = pf::Weak<SearchTableController>(table);
}

// The split is read into m_layout before saveRecordListLayout, which writes from there.
void LibraryRecordList::tabWillBeDeactivated() {
  stopListeningForQuickSearch();
  // The window's one split shows the detail as the user left it in this tab, for the tab
  // shown next to take; a closed detail keeps the width it had open.
  if (ListDetailLayoutController* split = listDetailController()) {
    m_layout.detailOpen = split->detailIsOpen();
    if (m_layout.detailOpen && split->detailWidth() > 0)
      m_layout.detailWidth = split->detailWidth();
  }
  saveRecordListLayout();
  if (SearchTableController* table = m_searchTable.get()) table->tabWillBeDeactivated();
}

void LibraryRecordList::tabDidBecomeActive() {
  // The window's one split takes the width this tab's library keeps.
  if (ListDetailLayoutController* split = listDetailController()) {
    const double width = detailsWidthSetting();
    if (width > 0) split->setDetailWidth(width);
  }
  // The refresh and the preference changes that came while the tab was hidden are made up for
  // here.
  if (m_tabInfo.bRefreshRecordList) {
    (void)sendGroupMessage(Controller::WindowMsg::kDisplayCurrentGroup);
    m_tabInfo.bRefreshRecordList = false;
  }
  if (m_tabInfo.prefsChangedFlags != 0) {
    // Taken and cleared before the work, so that flags which arrive meanwhile are kept and not
    // wiped out afterwards.
    const std::uint32_t flags = m_tabInfo.prefsChangedFlags;
    m_tabInfo.prefsChangedFlags = 0;
    prefsChanged(flags);
  }
  // An online group's toolbar shows its search's progress, which went on while hidden.
  if (displayMode() == kOnlineSearchGroupMode)
    if (pf::Ref<LibraryListToolbarController> bar = m_listToolbar.lock()) bar->refreshToolbar();
  if (SearchTableController* table = m_searchTable.get()) table->tabDidBecomeActive();
}

void LibraryRecordList::clone(LibraryRecordList& source) {
  m_highlight = source.m_highlight;
  m_terms = source.m_terms;
  m_highlightedField = source.m_highlightedField;
  m_searchText = source.m_searchText;
  m_sortSpec = source.m_sortSpec;
  applySortIndicator();
  // The new tab gets a list of its own; sorting or adding rows in one tab must not change the
  // other.
  Ovalith::CBasePtr<HVServices::IRecordList> copy;
  if (source.m_CurrentRecordList && source.m_CurrentRecordList->Copy(copy.Out()) == 0 && copy)
    displayRecordList_recordSelection_selectedRecordList(copy.get(), kSelectGiven, nullptr);
  // Rows can be taken over by number, because the copy has the same order.
  m_table->selectRowIndexes_byExtendingSelection(source.m_table->selectedRowIndexes(), false);
  // The row the user clicked last is this table's last selected row too.
  const long clicked = source.m_table->selectedRow();
  // Taking the row out and adding it again makes it the last one selected. With rows 2, 5 and 8
  // selected and 5 clicked last, the panel then shows row 5 here as well.
  if (m_table->numberOfSelectedRows() > 1 && clicked >= 0 && clicked != m_table->selectedRow()) {
    m_table->deselectRow(clicked);
    m_table->selectRowIndexes_byExtendingSelection({clicked}, true);
  }
  reloadData();
  // Only after the reload, when the table has the rows to scroll through.
  m_scroll->contentView()->scrollToPoint(
      source.m_scroll->contentView()->documentVisibleRect().origin);
  // The search goes on from where the source left it: its controller, its criteria.
  CSearchController* from = source.quickSearchController();
  // A search controller is asked for here only when the source has one, and it is not cloned onto
  // itself.
  if (CSearchController* to = from ? tabSearchController() : nullptr; to && to != from)
    to->Clone(*from);
  if (SearchTableController* table = m_searchTable.get())
    if (SearchTableController* shown = source.m_searchTable.get(); shown && shown != table)
      table->refreshSearchTable(shown->searchSpec());
  // The panel marks what the list marks.
  enableSearchHighlight_withTerms_withFieldID(m_highlight, m_terms, m_highlightedField);
  UpdateQuickEdit(false);
}

void LibraryRecordList::OnPrefsChange(const pf::Notification& notification) {
  const pf::Value& object = notification.object();
  // A notification without flags counts as 6, that is 0x2 for the columns and 0x4 for the fonts.
  prefsChanged(object.isInteger() ? static_cast<std::uint32_t>(object.integerValue()) : 6u);
}

// 0x2 lays out the columns, 0x400 and 0x800 sort again, 0x200 reloads and 0x4 sets the fonts. The
// fonts come last and return early because _update_fonts reloads the table itself: with 6, the
// columns are laid out, the fonts set, and the last line is not reached.
void LibraryRecordList::prefsChanged(std::uint32_t flags) {
  if (flags & 0x2) displayColumns(true);
  if (flags & (0x400 | 0x800)) sortPrefsChanged();
  if (flags & 0x200) reloadData();
  if (flags & 0x4) {
    _update_fonts();
    return;
  }
  if (flags & 0x2) reloadData();
}

void LibraryRecordList::_update_fonts() {
  m_libraryFont = libraryListFont();
  m_boldLibraryFont =
      pf::FontManager::shared().convertFont_toHaveTrait(m_libraryFont, pf::BoldFontMask);
  // A font family without a bold face shows unread references in the regular one.
  if (!m_boldLibraryFont) m_boldLibraryFont = m_libraryFont;
  // The descender is negative, so subtracting it adds the part below the baseline.
  const double boxHeight = m_libraryFont->ascender() - m_libraryFont->descender();
  // With a box of 15 and a spacing of 2, 1.5 * 15 = 22.5 is rounded up to 23 and leaves a row of
  // 21. Small fonts stop at 18.
  m_table->setRowHeight(
      std::max(18.0, std::ceil(1.5 * boxHeight) - m_table->intercellSpacing().height));
  reloadData();
  UpdateQuickEdit(false);
}

// --- menus and commands

std::int32_t LibraryRecordList::validateControllerMenuItem(pf::MenuItem& item) {
  // The document asks the library controller and then the group controller, which owns
  // the commands on the shown group's references (Move to Trash among them).
  pf::Ref<LibraryDocument> document = m_document.lock();
  // -1 means undecided, and the validating methods then judge for themselves. 1 switches the
  // command on; other values from 0 up switch it off.
  return document ? static_cast<std::int32_t>(document->validateControllerMenuItem(item)) : -1;
}

std::int64_t LibraryRecordList::selectedFieldRating() {
  const long row = m_table->selectedRow();
  // Reads the whole record, since the rating need not have a column. -1 tells a missing or
  // unreadable row from a rating of no stars, which is 0.
  if (row < 0 || !readRow(row)) return -1;
  return OZRecordListCells::ratingLevel(m_currentRecord.GetField(HVServices::Fields::kRating).text);
}

bool LibraryRecordList::validateMenuItem(pf::MenuItem& item) {
  // The controllers are asked first, and their answer stands; the tests below are for commands
  // they leave undecided.
  const std::int32_t decided = validateControllerMenuItem(item);
  if (decided >= 0) return decided == 1;
  static const pf::Selector kRatings[] = {
      "OnReferencesRatedNone:",       "OnReferencesRatedOneStar:",   "OnReferencesRatedTwoStars:",
      "OnReferencesRatedThreeStars:", "OnReferencesRatedFourStars:", "OnReferencesRatedFiveStars:"};
  const pf::Selector action = item.action();
  for (int level = 0; level < 6; ++level) {
    if (action != kRatings[level]) continue;
    // The same menu item is validated again and again, so a mark from the last time is cleared
    // first.
    item.setState(0);
    const long selected = m_table->numberOfSelectedRows();
    if (selected == 0) return false;
    // Several references may have different ratings, so none is marked, but they can be rated
    // together.
    if (selected > 1) return !m_bIsTableViewReadOnly;
    const std::int64_t shown = selectedFieldRating();
    if (shown < 0) return false;
    if (shown == level) item.setState(1);
    return !m_bIsTableViewReadOnly;
  }
  if (action == pf::Selector("OnOpenLinkPDF:")) {
    const long row = m_table->selectedRow();
    const std::string id = row < 0 ? std::string() : recordIDAtRow(row);
    if (id.empty()) return false;
    pf::Ref<LibraryDocument> document = m_document.lock();
    // Retitled even where it cannot run: the menu tells which program would open the file.
    item.setTitle(pf::String::format(pf::String(u"Open with %@"), DefaultPDFApplicationName()));
    return getFieldForSelectedRecordIsNotEmpty(HVServices::Fields::kFileAttachments) && document &&
           !document->IsReadOnly() && !document->recordInTrash(id.c_str());
  }
  if (action == pf::Selector("OnLibraryAdvancedSearch:")) {
    // The title names the mode the command switches to: in mode 2 it reads Simple Search, in mode
    // 1 Advanced Search. Other modes switch it off.
    const bool simple = m_layout.searchMode == 2;
    item.setTitle(Common::localized(simple ? "Simple Search" : "Advanced Search"));
    return m_layout.searchMode == 1 || m_layout.searchMode == 2;
  }
  // The same command takes the selection away again once it holds every row.
  if (action == pf::Selector("selectAll:"))
    item.setTitle(Common::localized(allRowsSelected() ? "Unselect All" : "Select All"));
  return validateSelector(action);
}

bool LibraryRecordList::validateUserInterfaceItem(pf::ValidatedItem& item) {
  // The controllers judge menu items only, so a passing one with the same action is made for them.
  // What they do to its title or mark does not reach the real control.
  auto probe = pf::make<pf::MenuItem>(pf::String(), item.action());
  const std::int32_t decided = validateControllerMenuItem(*probe);
  if (decided >= 0) return decided == 1;
  return validateSelector(item.action());
}

bool LibraryRecordList::allRowsSelected() const {
  const long rows = m_table->numberOfRows();
  // An empty list does not count as fully selected, or the command would read Unselect All with
  // nothing to take away.
  return rows > 0 && m_table->numberOfSelectedRows() == rows;
}

// Works as a switch, in step with the title that validateMenuItem sets.
void LibraryRecordList::selectAll(pf::Object*) {
  if (allRowsSelected()) {
    selectRows({});
    return;
  }
  std::vector<std::int64_t> rows(
      static_cast<std::size_t>(std::max<long>(0, m_table->numberOfRows())));
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<std::int64_t>(i);
  selectRows(std::move(rows));
}

bool LibraryRecordList::validateSelector(const pf::Selector& action) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  const bool editable = document && !document->IsReadOnly();
  const long selected = m_table->numberOfSelectedRows();
  const std::string& name = action.text();
  // Looks at the last selected row and reads its whole record, so it works for fields without a
  // column. It replaces m_currentRecord as it does so.
  auto fieldNotEmpty = [&](HVServices::FieldID field) {
    const long row = m_table->selectedRow();
    return row >= 0 && readRow(row) && !m_currentRecord.GetField(field).text.empty();
  };
  if (name == "OnReferencesSortReferences:" || name == "OnNavigateReferenceList:" ||
      name == "OnNavigateReferenceEditor:")
    return true;
  // The term lists' windows are their own subsystem's: without it their commands are off.
  if (name == "OnToolsDefineTermlists:") return TermListFieldHelper::canOpenWindows();
  if (name == "OnToolsLinkTermLists:")
    return static_cast<bool>(TermListFieldHelper::windows().link);
  if (name == "OnNavigateSearch:") {
    SearchBarLayoutController* bar = m_searchBar.get();
    return bar && bar->searchMode() != 0;
  }
  if (name == "OnOpenInNewTab:") {
    LibraryTabsController* tabs = document ? document->tabsController() : nullptr;
    return tabs && tabs->canAddTab();
  }
  if (name == "OnFileSendMail:" || name == "OnFileSendPackage:")
    return document && document->getRecordCount() > 0;
  if (name == "OnToolsSpellCheckList:" || name == "checkSpelling:")
    return m_table->numberOfRows() > 0 && editable;
  if (name == "OnReferencesEmail:") return selected == 1;
  if (name == "OnOpenURLLink:") {
    // Without a link resolver there is no link to open.
    const wchar_t* resolver = Common::Preferences::strOpenURLPath;
    return selected > 0 && resolver && *resolver;
  }
  if (name == "copy:" || name == "print:" || name == "OnReferencesAttachFigure:")
    return selected > 0;
  if (name == "cut:") return selected > 0 && editable;
  if (name == "selectAll:") return m_table->numberOfRows() > 0;
  if (name == "OnPNWSInsertSelected:")
    return selected > 0 && PenwiseInstanceManager::sharedInstance().isRunning();
  if (name == "OnOpenLink:") return fieldNotEmpty(HVServices::Fields::kUrl);
  if (name == "OnReferencesOpenFigure:") return fieldNotEmpty(HVServices::Fields::kFigure);
  if (name == "OnSaveAttachmentAs:") return selected == 1 && CanSaveAttachmentAs();
  // Commands not named above are off, even if methods() lists them. A new command needs a test
  // here or an answer from the controllers.
  return false;
}

void LibraryRecordList::delete_(pf::Object* sender) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return;
  const pf::Selector action("delete:");
  // A controller that takes delete: gets it, whatever it does with it. Only otherwise does the
  // command become the deletion of references, and then only in a writable library.
  if (document->isMenuHandled(action)) {
    (void)document->onControllerCommand(action);
    return;
  }
  if (!document->IsReadOnly()) OnReferencesDeleteReferences(sender);
}

void LibraryRecordList::OnReferencesDeleteReferences(pf::Object*) {
  // The group controller moves the selected references to the Trash, or empties the Trash
  // when it is the group shown.
  if (pf::Ref<LibraryDocument> document = m_document.lock())
    (void)document->onControllerCommand(pf::Selector("OnReferencesDeleteReferences:"));
}

// Changes still open in the quick-edit panel are saved first, because the document is handed only
// the id and cannot see them.
void LibraryRecordList::OnReferencesEmail(pf::Object*) {
  const std::string id = selectedRefID();
  if (id.empty()) return;
  (void)m_quickEdit->saveIfChanged_withCancel(false, false);
  if (pf::Ref<LibraryDocument> document = m_document.lock()) document->emailReference(id.c_str());
}

void LibraryRecordList::OnOpenInNewTab(pf::Object* sender) {
  if (pf::Ref<LibraryDocument> document = m_document.lock()) document->duplicateTab(sender);
}

// The record under the click, which need not be selected. The list is empty when no row was
// clicked, and null when the service or the document is missing or the list cannot be made.
Ovalith::CBasePtr<HVServices::IRecordList> LibraryRecordList::clickedRecords() const {
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  pf::Ref<LibraryDocument> document = m_document.lock();
  HVServices::IDatabaseService* service = Common::GetDatabaseService();
  if (!document || !service || service->CreateRecordList(list.Out()) != 0) return list;
  const std::string id = recordIDAtRow(m_table->clickedRow());
  if (!id.empty()) (void)list->AddRecordKey(id.c_str());
  return list;
}

void LibraryRecordList::onDeleteKey(pf::Object*) {
  if (pf::Ref<LibraryDocument> document = m_document.lock())
    (void)document->onControllerKeyDown(pf::Selector("onDeleteKey:"));
}

void LibraryRecordList::pasteAsPlainText(pf::Object*) {
  // Pasting into the shown group is the group controller's.
  if (pf::Ref<LibraryDocument> document = m_document.lock())
    (void)document->onControllerCommand(pf::Selector("pasteAsPlainText:"));
}

void LibraryRecordList::copy(pf::Object*) {
  Ovalith::CBasePtr<HVServices::IRecordList> selected = GetSelectedRecordList();
  if (!selected || selected->GetCount() == 0) return;
  Ovalith::CBasePtr<HVServices::IProgress> progress(
      Refloom::IProgressCallbackImp::CreateProgress());
  bool promisedText = false;
  try {
    HVServices::FailOnError(ReferencePasteboard::CopyRecords(
        *pf::Pasteboard::general(), selected.get(), this, progress.get(), promisedText));
  } catch (...) {
    // The engine's message is queued for the user; nothing more is copied.
    Common::LogCaught();
    return;
  }
  // When true, the plain text is not on the clipboard yet: pasteboardProvideDataForType makes it
  // when another program asks, or close asks for it itself.
  _promisingNSStringPboardType = promisedText;
}

void LibraryRecordList::OnEditCopyFormatted(pf::Object*) {
  Ovalith::CBasePtr<HVServices::IRecordList> selected = GetSelectedRecordList();
  if (!selected || selected->GetCount() == 0) return;
  if (ReferencePasteboard::CopyFormatted(*pf::Pasteboard::general(), selected.get(), {}) != 0)
    FailureReporter::shared().clearAllErrors();
}

void LibraryRecordList::cut(pf::Object* sender) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document || document->IsReadOnly()) return;
  // Copied first, as the deletion takes away the selection that copy reads.
  copy(sender);
  onDeleteKey(sender);
}

bool LibraryRecordList::canPasteClipboard() {
  return ReferencePasteboard::CanPaste(*pf::Pasteboard::general());
}

// True only when at least one reference was inserted. The new records are appended to the shown
// list, announced and selected, whatever group is shown.
bool LibraryRecordList::pasteClipboard() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document || document->IsReadOnly()) return false;
  Ovalith::CBasePtr<HVServices::IDatabase> db = document->getUserDatabase();
  if (!db) return false;
  Ovalith::CBasePtr<HVServices::IProgress> progress(
      Refloom::IProgressCallbackImp::CreateProgress());
  Ovalith::CBasePtr<HVServices::IRecordList> inserted;
  try {
    HVServices::FailOnError(ReferencePasteboard::InsertRecords(*pf::Pasteboard::general(), db.get(),
                                                               progress.get(), inserted));
  } catch (...) {
    Common::LogCaught();
    return false;
  }
  if (!inserted || inserted->GetCount() == 0) return false;
  // Held across the calls below, since announcing the new records may lead to another list being
  // shown.
  Ovalith::CBasePtr<HVServices::IRecordList> shown = m_CurrentRecordList;
  if (shown) (void)shown->AppendList(inserted.get());
  document->notifyRecordsAdded(inserted.get());
  // If all 10 records of a library are shown and 2 are pasted, list and library both count 12, and
  // the sorted library is loaded. A group of 4 then has 6 against 12: the new rows stay at its
  // end, and the sort mark comes off because the order no longer holds.
  if (shown) {
    displayRecordList_selectedRecordList(shown.get(), inserted.get());
    // The appended rows stand outside the order unless the list is the whole library again.
    if (shown->GetCount() == db->GetRecordCount()) {
      loadCachedSort();
      applySortIndicator();
    } else if (OZListColumn* column = lastSortedColumn()) {
      ShowSortIndicator(*m_table, *column, {});
    }
  }
  return true;
}

LibraryRecordListDrag* LibraryRecordList::dragAndDrop() {
  if (!m_drag) m_drag = pf::make<LibraryRecordListDrag>(this);
  return m_drag.get();
}

bool LibraryRecordList::tableView_writeRows_toPasteboard(pf::TableView& table,
                                                         const std::vector<long>& rows,
                                                         pf::Pasteboard& pasteboard) {
  return dragAndDrop()->tableView_writeRows_toPasteboard(table, rows, pasteboard);
}

pf::DragOperation LibraryRecordList::tableView_validateDrop_proposedRow_proposedDropOperation(
    pf::TableView& table, const pf::DraggingInfo& info, long row,
    pf::TableViewDropOperation operation) {
  return dragAndDrop()->tableView_validateDrop_proposedRow_proposedDropOperation(table, info, row,
                                                                                 operation);
}

bool LibraryRecordList::tableView_acceptDrop_row_dropOperation(
    pf::TableView& table, const pf::DraggingInfo& info, long row,
    pf::TableViewDropOperation operation) {
  return dragAndDrop()->tableView_acceptDrop_row_dropOperation(table, info, row, operation);
}

void LibraryRecordList::pasteboardProvideDataForType(pf::Pasteboard& pasteboard,
                                                     const std::string& type) {
  if (type != pf::Pasteboard::kStringType || !_promisingNSStringPboardType) return;
  // Cleared before the text is made, so one copy's promise is kept only once.
  _promisingNSStringPboardType = false;
  (void)ReferencePasteboard::ProvideText(pasteboard);
}

void LibraryRecordList::OnOpenLink(pf::Object*) {
  std::wstring url;
  CLibraryController* controller = getController();
  if (!getFieldForSelectedRecord_contents(HVServices::Fields::kUrl, url) || !controller) return;
  if (!url.empty()) controller->LaunchURL(url);
}

// Stars are stored as a multiple of 20: 3 becomes "60", and 7 is held to 5 and becomes "100". The
// panel is then filled again without marking the reference read.
void LibraryRecordList::setRatingOfSelection(int stars) {
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<HVServices::IRecordList> selected = GetSelectedRecordList();
  if (m_bIsTableViewReadOnly || !db || !extension || !selected || selected->GetCount() == 0) return;
  // A refusal of the engine is queued for an alert; the rows show what is stored.
  (void)_on_records_changed_in_grid_field_value(selected.get(), HVServices::Fields::kRating,
                                                std::to_wstring(std::clamp(stars, 0, 5) * 20));
  UpdateQuickEdit(false);
}

// Serves the items made by buildDynamicMenu_part_subpart, which carry the controller's command
// number as their represented object. Other senders are ignored.
void LibraryRecordList::onControllerCommandRange(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  pf::Ref<LibraryDocument> document = m_document.lock();
  CLibraryController* controller = document ? document->libraryController() : nullptr;
  if (item && controller && item->representedObject().isInteger())
    controller->Menu(item->representedObject().integerValue(), false);
}

pf::Ref<pf::Menu> LibraryRecordList::buildDynamicMenu_part_subpart(std::int64_t part,
                                                                   std::int64_t subpart) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  CLibraryController* controller = document ? document->libraryController() : nullptr;
  std::vector<Controller::dynamic_menu_item> items;
  if (!controller || !controller->DynamicMenu(part, subpart, items)) return nullptr;
  auto menu = pf::make<pf::Menu>();
  for (const auto& entry : items) {
    // An entry with id 1 is a separator, not a command.
    if (entry.id == 1) {
      menu->addItem(pf::MenuItem::separatorItem());
      continue;
    }
    auto item = pf::make<pf::MenuItem>(pf::String::fromWide(entry.title).value_or(pf::String()),
                                       pf::Selector("onControllerCommandRange:"));
    item->setRepresentedObject(pf::Value(entry.id));
    menu->addItem(item);
  }
  return menu;
}

// False also when the item has no submenu or the library's term lists cannot be had; the submenu
// is then left as it is.
bool LibraryRecordList::updateTermListSubmenu(pf::MenuItem& item) {
  pf::Menu* submenu = item.submenu();
  if (!submenu) return false;
  Ovalith::CBasePtr<HVServices::IDatabase> db = database();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::ITermLists> lists;
  if (!db || !extension || extension->GetTermLists(db.get(), lists.Out()) != 0 || !lists)
    return false;
  return TermListFieldHelper::updateSubmenus_termList(*submenu, lists.get());
}

void LibraryRecordList::close() {
  if (m_drag) m_drag->listWillClose();
  // The plain text of a copy is made when first asked; once the list is gone nobody could
  // make it, so it is made now and stays on the clipboard after the window closes.
  if (_promisingNSStringPboardType)
    (void)pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType);
  _promisingNSStringPboardType = false;
  // Saved while the panel still has its tab and the document is still there.
  saveRecordListLayout();
  m_tableView->invalidateProxy();
  // Emptied directly and not through UpdateQuickEdit, which does nothing while its flag is
  // lowered.
  m_quickEdit->setRecordInfo({});
  m_table->deselectAll();
  // Let go only after the clipboard and the panel have been served; numberOfRows is 0 from here
  // on.
  m_CurrentRecordList.reset();
  resetCurrentRow();
}

const pf::MethodTable& LibraryRecordList::methods() const {
  // Built once, at the first call, and shared by all lists. It ties the selector names that menus
  // and the table send to members; the casts pick one overload where a name has several, such as
  // the searchHit that takes a sender and not the one that takes a text.
  static const auto table =
      pf::MethodTable::of<LibraryRecordList>(pf::Object::classMethods())
          .action("onLibraryHeaderMenuHit:", &LibraryRecordList::onLibraryHeaderMenuHit)
          .action("delete:", &LibraryRecordList::delete_)
          .action("doubleAction:", &LibraryRecordList::doubleAction)
          .action("searchHit:", static_cast<void (LibraryRecordList::*)(pf::Object*)>(
                                    &LibraryRecordList::searchHit))
          .action("OnReferencesDeleteReferences:", &LibraryRecordList::OnReferencesDeleteReferences)
          .action("OnReferencesEmail:", &LibraryRecordList::OnReferencesEmail)
          .action("OnFileExport:", &LibraryRecordList::OnFileExport)
          .method("tableView:didClickTableColumn:",
                  static_cast<void (LibraryRecordList::*)(pf::TableView&, pf::TableColumn&)>(
                      &LibraryRecordList::tableView_didClickTableColumn))
          .action("OnOpenInNewTab:", &LibraryRecordList::OnOpenInNewTab)
          .action("OnNavigateReferenceList:", &LibraryRecordList::OnNavigateReferenceList)
          .action("OnNavigateReferenceEditor:", &LibraryRecordList::OnNavigateReferenceEditor)
          .action("OnNavigateSearch:", &LibraryRecordList::OnNavigateSearch)
          .action("OnLibraryAdvancedSearch:", &LibraryRecordList::OnLibraryAdvancedSearch)
          .action("OnToolsSpellCheckList:", &LibraryRecordList::OnToolsSpellCheckList)
          .action("checkSpelling:", &LibraryRecordList::checkSpelling)
          .action("onDeleteKey:", &LibraryRecordList::onDeleteKey)
          .action("pasteAsPlainText:", &LibraryRecordList::pasteAsPlainText)
          .action("copy:", &LibraryRecordList::copy)
          .action("selectAll:", &LibraryRecordList::selectAll)
          .action("OnEditCopyFormatted:", &LibraryRecordList::OnEditCopyFormatted)
          .action("cut:", &LibraryRecordList::cut)

          .action("OnOpenLink:", &LibraryRecordList::OnOpenLink)
          .action("OnOpenURLLink:", &LibraryRecordList::OnOpenURLLink)
          .action("OnPNWSInsertSelected:", &LibraryRecordList::OnPNWSInsertSelected)
          .action("onHelp:", &LibraryRecordList::onHelp)
          .action("OnConvertPDFLinks:", &LibraryRecordList::OnConvertPDFLinks)
          .action("OnLinkToPDF:", &LibraryRecordList::OnLinkToPDF)
          .action("OnOpenLinkPDF:", &LibraryRecordList::OnOpenLinkPDF)
          .action("OnSaveAttachmentAs:", &LibraryRecordList::OnSaveAttachmentAs)
          .action("OnReferencesAttachFigure:", &LibraryRecordList::OnReferencesAttachFigure)
          .action("OnReferencesOpenFigure:", &LibraryRecordList::OnReferencesOpenFigure)
          .action("OnRenamePDFs:", &LibraryRecordList::OnRenamePDFs)
          .action("OnReferencesConvertFigures:", &LibraryRecordList::OnReferencesConvertFigures)
          .action("OnReferencesSortReferences:", &LibraryRecordList::OnReferencesSortReferences)
          .action("onControllerCommandRange:", &LibraryRecordList::onControllerCommandRange)
          .action("OnReferencesRatedNone:", &LibraryRecordList::OnReferencesRatedNone)
          .action("OnReferencesRatedOneStar:", &LibraryRecordList::OnReferencesRatedOneStar)
          .action("OnReferencesRatedTwoStars:", &LibraryRecordList::OnReferencesRatedTwoStars)
          .action("OnReferencesRatedThreeStars:", &LibraryRecordList::OnReferencesRatedThreeStars)
          .action("OnReferencesRatedFourStars:", &LibraryRecordList::OnReferencesRatedFourStars)
          .action("OnReferencesRatedFiveStars:", &LibraryRecordList::OnReferencesRatedFiveStars)
          .method("validateMenuItem:", &LibraryRecordList::validateMenuItem)
          .method("validateUserInterfaceItem:", &LibraryRecordList::validateUserInterfaceItem);
  return table;
}
