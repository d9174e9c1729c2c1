#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HVServices/IRecordAttachments.h"
#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/SortSpec.h"
#include "app/core/Window/OZKeyFriendlyTable.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/List/LibraryListToolbarHost.h"
#include "app/library/Window/List/OZLibrarySelectionBehavior.h"
#include "app/references/Window/Fields/PdfFieldHelperDelegate.h"
#include "app/references/Window/List/OZRecordListCells.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Font.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"

class LibraryDocument;
class LibraryReferenceWindow;
class CSearchController;
class CLibraryController;
class OZSearchControllerVendor;
namespace Refloom {
class IDatabaseExtension;
class IParsedRecord;
}  // namespace Refloom
namespace HVServices {
class IProgress;
}
class OZLibraryHeaderView;
class LibraryRecordListDrag;
class OZSharedGroupsViewController;
class SyncStatusHost;
class SyncStatusViewController;
struct DisplaySharedGroupsParams;
class OZLibraryView;
class OZSortOptionsDialogController;
class PdfRenameOptionsDialogController;
class OZListColumn;
class OZQuickEditController;
class ListDetailLayoutController;
namespace pf {
class Notification;
class ValidatedItem;
}  // namespace pf

// The group a tab shows and the tab's title.
struct TabInfo {
  std::string strID;
  std::wstring strLabel;
  bool bRefreshRecordList = false;
  std::uint32_t prefsChangedFlags = 0;
};

// The reference list of one tab of a library window: the records it shows, in the order of
// its sort, in a table hosted by the tab's view (the view the engine and the controllers
// reach the window through), and the quick-edit panel of the selected reference. The table
// is virtual: it asks for the rows it draws, and a row's cells read its record once.
class LibraryListToolbarController;
class SearchBarLayoutController;
class SearchTableController;

class LibraryRecordList : public pf::Object,
                          public pf::TableViewDataSource,
                          public pf::PasteboardOwner,
                          public LibraryListToolbarHost,
                          public OZKeyFriendlyTableDelegate,
                          public PdfFieldHelperDelegate {
 public:
  // Selection modes of displayRecordList_recordSelection_selectedRecordList.
  static constexpr std::int32_t kSelectFirst = 0;
  static constexpr std::int32_t kSelectGiven = 1;
  static constexpr std::int32_t kKeepRow = 2;
  static constexpr std::int32_t kTrashGroup = Controller::DisplayedGroupMsg::kTrashGroup;
  // The display mode of an online-search group (displayMode).
  static constexpr std::int32_t kOnlineSearchGroupMode = 2;
  // The tag of the items of the term-lists submenu.
  static constexpr long kTermListItemTag = TermListFieldHelper::kTermListItemTag;

  // The panel's layout, kept per library.
  struct Layout {
    double detailWidth = 512;
    bool detailOpen = true;
    std::int32_t detailActiveTab = 0;
    std::int32_t searchMode = 1;
    double previewHeight = 512;
    bool previewOpen = true;
    bool operator==(const Layout&) const = default;
  };

  explicit LibraryRecordList(LibraryDocument* document);
  ~LibraryRecordList() override;

  LibraryDocument* document() const { return m_document.get(); }
  OZLibraryView* tableView() const { return m_tableView.get(); }
  pf::TableView* table() const { return m_table.get(); }
  pf::ScrollView* scrollView() const { return m_scroll.get(); }
  OZQuickEditController* quickEditController() const { return m_quickEdit.get(); }
  TabInfo& tabInfo() { return m_tabInfo; }
  // The library controller; null without a document.
  CLibraryController* getController() const;
  // The font named by the user default nameKey at the size of the default sizeKey when
  // both hold a value, else the user font at its default size.
  static pf::Ref<pf::Font> _get_preference_font_withSize(std::string_view nameKey,
                                                         std::string_view sizeKey);
  // The engine's record of a row (the row held within the list); null when its id or
  // record cannot be read.
  Ovalith::CBasePtr<Refloom::IParsedRecord> GetRecordForRow(std::int64_t row) const;
  // A field of the selected row's record; false when no row is selected or the field
  // cannot be read.
  bool getFieldForSelectedRecord_contents(HVServices::FieldID field, std::wstring& contents) const;
  bool getFieldForSelectedRecordIsNotEmpty(HVServices::FieldID field) const;

  // --- showing and selecting
  HVServices::IRecordList* currentRecordList() const { return m_CurrentRecordList.get(); }
  // Shows the list with no row selected.
  void setRecordList(HVServices::IRecordList* list);
  void displayRecordList_recordSelection_selectedRecordList(HVServices::IRecordList* list,
                                                            std::int32_t mode,
                                                            HVServices::IRecordList* selection);
  void displayRecordList_selectedRecordList(HVServices::IRecordList* list,
                                            HVServices::IRecordList* selection);
  // The list in the order of the list's sort, then shown; a list that cannot be sorted is
  // shown as it is.
  void sortAndDisplayRecordList_recordSelection_selectedRecordList(
      HVServices::IRecordList* list, std::int32_t mode, HVServices::IRecordList* selection);
  // Shows the current list again with the rows of those records selected.
  void selectRecords(HVServices::IRecordList* selection);
  // A new list of the selected references in row order; null when nothing is shown.
  Ovalith::CBasePtr<HVServices::IRecordList> GetSelectedRecordList() const;
  std::int64_t numberOfRows() const;
  std::int64_t numberOfSelectedRows() const;
  std::vector<std::int64_t> selectedRows() const;
  void selectRows(std::vector<std::int64_t> rows);
  // The record id at a row; empty when there is none.
  std::string recordIDAtRow(std::int64_t row) const;
  void selectRefID_byExtendingSelection(const std::string& recordID, bool extend);
  // The id of the table's selected row; empty when none.
  std::string selectedRefID() const;
  void scrollToFirstSelectedRecord();
  // Scrolls the table so that the row sits in the middle of what it shows.
  void scrollRowToCenter(long row);
  // The row last scrolled into view; -1 for none.
  std::int64_t scrolledRow() const;
  // The rows the table shows now (first, one past the last).
  std::pair<std::int64_t, std::int64_t> visibleRows() const;
  // Whether the last row lies (even in part) in the visible rectangle; an empty list counts.
  bool isLastRowVisible() const;
  void reloadData();
  // Points the quick-edit panel at the selected reference (one selected) or at none; with
  // markRead (a selection the user made) the reference is marked read when the user asks
  // for that of references shown in the panes.
  void UpdateQuickEdit(bool markRead);
  // Asks the group controller which group is shown: 0 a library group, 1 the trash, 2 an
  // online-search group, 3 the online-search set, 4 the sync profile, 5 shared groups.
  std::int32_t displayMode() override;
  // Whether the tab's own group is a group of the online-search set (display mode 2).
  bool showsOnlineSearchGroup();
  // Shows the sync status (4) or the shared groups (5) in place of the list, or the list.
  void setDisplayMode(std::int32_t mode);
  // A search or a group changed what the list shows: the bar above it takes the mode with
  // the title as its header, and the list shows its own view for the mode.
  void setDisplayMode_panelTitle(std::int32_t mode, const pf::String& title);
  // Shared groups: the list toolbar counts them and the panel shows their links.
  void displaySharedGroups(const DisplaySharedGroupsParams& params);
  OZSharedGroupsViewController* sharedGroupsViewController();
  // The library's sync status, in place of the list while the Sync Status group is shown;
  // made at its first showing.
  SyncStatusViewController* syncStatusViewController();
  // What the panel shows in place of the list: 4, 5, or 0 for the list itself.
  std::int32_t shownView() const { return m_shownView; }
  bool restoreDetailToOpen() const { return m_restoreDetailToOpen; }

  // --- the header bar above the list: it follows what the list shows
  void setListToolbar(LibraryListToolbarController* bar);
  LibraryListToolbarController* libraryListToolbarController() const;
  // The window's search bar, told the display mode of what the list shows; null on a tab
  // that is not shown.
  void setSearchBarController(SearchBarLayoutController* bar);
  SearchBarLayoutController* searchBarController() const;
  void updateListToolbar();
  LibraryListSearch* searchController() override { return nullptr; }
  pf::String panelTitle() override { return pf::String(); }
  // The document's running sync (ProgressMsg), shown by the bar's sync pages.
  bool isSyncActive() override;
  std::optional<SyncProgress> syncProgress() override;

  // --- sorting
  const SortSpec& sortSpec() const { return m_sortSpec; }
  // Sorts a copy of the shown list and shows it, the selection kept; false (and nothing
  // changed) when the engine refuses. A list of exactly the library's records is sorted
  // as the library's cached sort.
  bool sortRecordList(SortSpec spec);
  bool reapplyLastSortSpec();
  void reloadRecordList();
  // Takes the library's cached sort (sorting the library once when there is none).
  void loadCachedSort();
  void sortPrefsChanged();
  // A click on a column header: sort by its field (again: the other way).
  void tableView_didClickTableColumn(pf::TableColumn& column);
  // The same, as the header's click tells the table's delegate.
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);
  void applySortIndicator();
  OZListColumn* lastSortedColumn() const;

  // --- columns
  void displayColumns(bool useStoredWidths);
  const std::vector<HVServices::FieldID>& displayFields() const { return m_displayFields; }
  // Made when first asked after the columns were built.
  pf::Menu* headerMenu();
  // The column whose header was right-clicked; -1 for none.
  void setMenuFromColumn(long column) { m_menuFromColumn = column; }
  long menuFromColumn() const { return m_menuFromColumn; }
  // The table's header view: it tells which column its menu was opened over.
  OZLibraryHeaderView* headerView() const { return m_headerView.get(); }
  void onLibraryHeaderMenuHit(pf::Object* sender);
  void setColumnWidths();
  // The position of the display fields that a table column shows; -1 for none.
  long positionOfColumn(long column) const;
  // The stored width of each position, the default where none is stored.
  std::vector<double> positionWidths() const;
  void setColumnWidth(pf::TableColumn& column);
  void tableViewColumnDidResize(pf::TableColumn& column, double oldWidth);
  void tableViewColumnDidMove(long oldIndex, long newIndex);

  // --- cells
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  OZListCell cellAt(long row, HVServices::FieldID field);
  // Bold for an unread record when unread references are shown bold.
  pf::Ref<pf::Font> fontForRow(long row);
  std::wstring toolTipAt(long row, HVServices::FieldID field);
  // The rows read so far are read again when next drawn, and the authors' setting with them.
  void resetCurrentRow() {
    m_currentRow = -1;
    m_readRecords.clear();
    m_firstAuthorsOnly.reset();
  }
  // Records read from the engine for cells so far, and the engine calls that read them (the
  // rows in sight are read in one call).
  std::int64_t recordReads() const { return m_recordReads; }
  std::int64_t recordReadCalls() const { return m_recordReadCalls; }
  pf::Font* libraryFont() const { return m_libraryFont.get(); }

  // --- search highlight and quick search
  void enableSearchHighlight(bool on);
  void enableSearchHighlight_withTerms_withFieldID(bool on, const std::vector<std::wstring>& terms,
                                                   HVServices::FieldID field);
  bool highlightSearchTerms() const { return m_highlight; }
  const std::vector<std::wstring>& searchTerms() const { return m_terms; }
  HVServices::FieldID highlightedField() const { return m_highlightedField; }
  // The quick-search field's text; the field the search menu chose, 0 for any field.
  void searchHit(const std::wstring& text, HVServices::FieldID chosenField = 0);
  // The quick-search field's action: its text, in the field its menu template names for
  // quickSearchQuery.
  void searchHit(pf::Object* sender);
  void clearSearchResults();
  const std::wstring& searchText() const { return m_searchText; }
  // The title of the field chosen in the search field's menu; empty for any field.
  const pf::String& quickSearchQuery() const { return m_quickSearchQuery; }
  void setQuickSearchQuery(const pf::String& title) { m_quickSearchQuery = title; }
  // The field id of the menu template's item titled `title` (its represented object's
  // number); 0 when there is none.
  static HVServices::FieldID searchFieldInTemplate(const pf::Menu* menuTemplate,
                                                   const pf::String& title);
  // The tab's search; made by its first quick search.
  CSearchController* quickSearchController() const;
  // The tab's way to its search controller, made with the controller.
  OZSearchControllerVendor* getSearchControllerVendor();
  // The tab's search, made now when no quick search has made it yet.
  CSearchController* tabSearchController();
  // Shows the library's own references again after a search was cleared.
  void showLibraryRecordsAgain() { redisplayLibraryRecords(); }

  // --- tabs and layout
  const Layout& layout() const { return m_layout; }
  Layout& layout() { return m_layout; }
  void restoreRecordListLayout();
  // The stored detail width (512 when none is stored or it is not positive; a stored width
  // beyond the split's maximum gives the smaller of that maximum and 512) and whether the
  // detail pane is open (open when nothing is stored).
  double detailsWidthSetting() const;
  bool detailsIsOpenSetting() const;
  // The columns with their stored widths, then the fonts.
  void initDisplay();
  void saveRecordListLayout();
  // The tab bar's notices: a tab going into hiding keeps its layout and lets its search
  // rest; a tab shown again takes its detail width and what it missed while hidden (its
  // group's redisplay, the preferences changed meanwhile), its online toolbar and its
  // criteria table.
  void tabWillBeDeactivated();
  void tabDidBecomeActive();
  // Takes the source tab's highlight, sort, list, selection with its last clicked row,
  // scroll, search controller, criteria and the panel's highlight.
  void clone(LibraryRecordList& source);
  // The criteria table of the tab's search, which the window makes for the tab it shows.
  SearchTableController* searchTableController() const { return m_searchTable.get(); }
  void setSearchTableController(SearchTableController* table);
  void OnPrefsChange(const pf::Notification& notification);
  void prefsChanged(std::uint32_t flags);
  void _update_fonts();

  // --- menus and commands
  // The table's context menu, made on first use: the list's commands for the selected
  // references; its items have no target, so they go up the chain from the table.
  pf::Menu* libContextMenu();
  bool validateMenuItem(pf::MenuItem& item);
  bool validateUserInterfaceItem(pf::ValidatedItem& item);
  bool validateSelector(const pf::Selector& action);
  void delete_(pf::Object* sender);
  void OnReferencesDeleteReferences(pf::Object* sender);
  void OnReferencesEmail(pf::Object* sender);
  // The Export command: the shown references, or the selected ones, written to a chosen
  // file in an output style. The file and the options come from a save panel with the
  // export accessory; false when the panel was cancelled or chose no style.
  bool chooseExportFile_exportSelected_fileType_exportStyle(std::filesystem::path& path,
                                                            bool& selectedOnly,
                                                            std::int32_t& format,
                                                            std::wstring& style);
  void OnFileExport(pf::Object* sender);
  void OnOpenInNewTab(pf::Object* sender);
  // A new list holding the record of the table's clicked row; empty when no row was
  // clicked.
  Ovalith::CBasePtr<HVServices::IRecordList> clickedRecords() const;
  void onDeleteKey(pf::Object* sender);
  void pasteAsPlainText(pf::Object* sender);
  // The edit commands: references on the general pasteboard in the engine's two forms,
  // with plain text promised for a small copy; cut copies, then deletes.
  void copy(pf::Object* sender);
  // Selects every reference the list shows, or none when all of them are selected (the
  // menu item then reads "Unselect All").
  void selectAll(pf::Object* sender);
  bool allRowsSelected() const;
  void cut(pf::Object* sender);
  // The selected references formatted in the output style, as RTF and text; a failure
  // copies nothing and says nothing.
  void OnEditCopyFormatted(pf::Object* sender);
  // Whether the general pasteboard holds references, and pasting them into the library
  // (the document asks both for the library controller): the new records join the shown
  // list, selected. False when nothing was pasted.
  bool canPasteClipboard();
  bool pasteClipboard();
  // Drags out of the list and drops on it; made when first asked. The table's drag and drop
  // goes to it.
  LibraryRecordListDrag* dragAndDrop();
  bool tableView_writeRows_toPasteboard(pf::TableView& table, const std::vector<long>& rows,
                                        pf::Pasteboard& pasteboard) override;
  pf::DragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      pf::TableView& table, const pf::DraggingInfo& info, long row,
      pf::TableViewDropOperation operation) override;
  bool tableView_acceptDrop_row_dropOperation(pf::TableView& table, const pf::DraggingInfo& info,
                                              long row,
                                              pf::TableViewDropOperation operation) override;
  void pasteboardProvideDataForType(pf::Pasteboard& pasteboard, const std::string& type) override;
  // A drag that reached the window outside every pane: files the quick-edit panel can
  // attach to the reference it shows.
  bool isValidDropTarget(const pf::DraggingInfo& info);
  bool handleProxyDrop(const pf::DraggingInfo& info);
  void OnOpenLink(pf::Object* sender);
  void OnReferencesSortReferences(pf::Object* sender);
  // Sets the rating of every selected reference (0 to 5 stars); a refusal of the engine
  // is shown with its message.
  void setRatingOfSelection(int stars);
  void OnReferencesRatedNone(pf::Object*) { setRatingOfSelection(0); }
  void OnReferencesRatedOneStar(pf::Object*) { setRatingOfSelection(1); }
  void OnReferencesRatedTwoStars(pf::Object*) { setRatingOfSelection(2); }
  void OnReferencesRatedThreeStars(pf::Object*) { setRatingOfSelection(3); }
  void OnReferencesRatedFourStars(pf::Object*) { setRatingOfSelection(4); }
  void OnReferencesRatedFiveStars(pf::Object*) { setRatingOfSelection(5); }
  void onControllerCommandRange(pf::Object* sender);
  // The one write path of grid clicks and rating commands: the field of every record of
  // the list; false (with the engine's message queued) when the engine refuses.
  bool _on_records_changed_in_grid_field_value(HVServices::IRecordList* records,
                                               HVServices::FieldID field,
                                               const std::wstring& value);
  // A click at a point of the table: rating stars and the read mark change at once;
  // true when the click was taken (the table then does not select).
  bool handleMouseEventInGrid(pf::Point point);
  // The table's double action: a double click on a row opens the reference for editing.
  void doubleAction(pf::Object* sender);
  // What a double click or Return does: the library controller may take it; otherwise the
  // detail pane opens and the quick-edit panel takes the keyboard.
  void handleDoubleClick();
  // Keys offered while the list has the keyboard: Return and Enter (with no modifier)
  // open the selected reference, Delete moves the selection to the trash; true when the
  // list took the key.
  bool filterWindowEvent(const pf::Event& e);
  // Type-to-select after the table handled a key: letters typed without a command
  // modifier select the row their text leads to in the list's sort.
  void tableView_didHandleKeyDown(pf::TableView& table, const pf::Event& e) override;
  OZLibrarySelectionBehavior& selectionBehavior() { return m_selectionBehavior; }
  // The keyboard to the list, to the reference panel or to the search bar; Advanced
  // Search switches the bar between its simple and its advanced search.
  void OnNavigateReferenceList(pf::Object* sender);
  void OnNavigateReferenceEditor(pf::Object* sender);
  void OnNavigateSearch(pf::Object* sender);
  void OnLibraryAdvancedSearch(pf::Object* sender);
  // Spell checking in the reference panel: of the selected reference, or from the first
  // reference of the list on.
  void OnToolsSpellCheckList(pf::Object* sender);
  void checkSpelling(pf::Object* sender);
  // Turns the panel's list mode on or off, then checks from its first field.
  void startSpellCheck(bool listMode);
  // Ends a check that walks on through the list (another group shown, say).
  void resetSpellCheckRecordListMode();
  // The split of the list and the detail pane in the window; none before the window is
  // laid out.
  ListDetailLayoutController* listDetailController() const;
  void markShownReferenceRead(const std::string& recordID);
  // Cites the selected references in the word processor (at most 250 at once).
  void OnPNWSInsertSelected(pf::Object* sender);
  // The files of the selected references: linked files stored in the data folder, and
  // figures made file attachments, after a confirmation and with a summary.
  // A reference open in an editor (its window or a reference panel) is done there, its
  // change unsaved with the user's edits, and leaves the list; the engine does the rest.
  void OnConvertPDFLinks(pf::Object* sender);
  void OnRenamePDFs(pf::Object* sender);
  void OnReferencesConvertFigures(pf::Object* sender);
  // The open editors' part of each batch, from the list's last record to its first; each
  // record an editor took leaves the list. The engine's code (kErrCancelled for a cancel).
  HVServices::HVResult ConvertPdfLinksInOpenRefs_progress_recsCount_linksCount_unconvertedCount(
      HVServices::IRecordList* records, HVServices::IProgress* progress, std::int64_t& recsCount,
      std::int64_t& linksCount, std::int64_t& unconvertedCount);
  HVServices::HVResult ConvertFiguresInOpenRefs_progress_recsCount_linksCount_unconvertedCount(
      HVServices::IRecordList* records, HVServices::IProgress* progress, std::int64_t& recsCount,
      std::int64_t& linksCount, std::int64_t& unconvertedCount);
  // The rename sheet ended: with OK and fields chosen, they are kept for next time and the
  // selection's files are renamed after them, with a summary.
  void renamePDFsDidEnd_returnCode(PdfRenameOptionsDialogController& dialog, long returnCode);
  // Renames the files of the list's records after the fields (open editors first, then the
  // engine), with progress; the counts add up. 0 with nothing to do.
  HVServices::HVResult doRenamePdfs_fieldSpec_recsCount_renamedCount_emptyCount_errorCount(
      HVServices::IRecordList* records, const std::wstring& fieldSpec, std::int64_t& recsCount,
      std::int64_t& renamedCount, std::int64_t& emptyCount, std::int64_t& errorCount);
  HVServices::HVResult
  renamePdfsInOpenRefs_progressCallback_renameOptions_recsCount_renamedCount_emptyCount_errorCount(
      HVServices::IRecordList* records, HVServices::IProgress* progress,
      const HVServices::IRecordAttachments::RenameOptions& options, std::int64_t& recsCount,
      std::int64_t& renamedCount, std::int64_t& emptyCount, std::int64_t& errorCount);
  static pf::String buildRenamePdfsResultMsg_renamedCount_emptyCount_errorCount(
      std::int64_t references, std::int64_t renamed, std::int64_t empty, std::int64_t failed);
  // Opens the link resolver's page of the selected reference.
  void OnOpenURLLink(pf::Object* sender);
  void onHelp(pf::Object* sender);
  // Attaches a file to a reference on the library controller's request (AppendAttachmentMsg:
  // the addresses of the record id and of the path, the relative flag, the text-cache
  // flag); false on any failure. A reference open in its window, or shown in the quick-edit
  // panel, gets the file as an edit there, unsaved with the user's other edits; otherwise
  // the stored record takes it.
  bool OnLibraryAppendAttachment(const HVServices::ParameterVector* params);

  // --- the selected reference's attachments and figure. Each command goes to the
  // reference's open window first, then to the quick-edit panel, and only when neither
  // takes it does the list work on the stored record.
  LibraryReferenceWindow* getOpenRefWinConForRow(long row) const;
  void OnLinkToPDF(pf::Object* sender);
  // The attach panel's end: with OK the file is attached to the stored record, as a copy in
  // the data folder when relative.
  bool linkToPDFDidEnd(const std::wstring& path, long returnCode, bool relative);
  void linkToPDFDidEnd_returnCode_contextInfo(pf::OpenPanel& panel, long code,
                                              LinkToPdfAccViewCtrlr* accessory) override;
  void OnOpenLinkPDF(pf::Object* sender);
  bool CanSaveAttachmentAs();
  void OnSaveAttachmentAs(pf::Object* sender);
  bool saveAttachmentAsDidEnd(const std::wstring& path, long returnCode);
  void saveAttachmentAsDidEnd_returnCode_contextInfo(pf::SavePanel& panel, long code,
                                                     void* context) override;
  void OnReferencesAttachFigure(pf::Object* sender);
  void OnReferencesOpenFigure(pf::Object* sender);
  // A synced library whose data folder was rebuilt: the sync is told to replace it.
  void _check_sync_data_folder_rebuild(const std::string& path);
  // The sort dialog's answer: OK (1) sorts by its order, anything else changes nothing.
  void sortDialogDidEnd(OZSortOptionsDialogController& dialog, long code);
  OZSortOptionsDialogController* sortDialog() const { return m_sortDialog.get(); }
  // The library controller's items for a part; null when it has none.
  pf::Ref<pf::Menu> buildDynamicMenu_part_subpart(std::int64_t part, std::int64_t subpart);
  bool updateTermListSubmenu(pf::MenuItem& item);

  // Saves the layout and drops the list, the selection and the panel's record.
  void close();

  const pf::MethodTable& methods() const override;

 private:
  Ovalith::CBasePtr<HVServices::IDatabase> database() const;
  using FieldList = std::shared_ptr<const std::vector<HVServices::FieldID>>;
  // The row's whole record, for the commands on it.
  bool readRow(long row);
  // The fields the row's cells, font and tooltip read, for drawing; the whole record for a
  // field (other than 0) that no column shows.
  bool readRowForCells(long row, HVServices::FieldID field = 0);
  // Null fields: the whole record.
  bool readRow(long row, const FieldList& fields);
  // With the row in sight, the rows in sight that are not kept for those fields are read and
  // kept, in one engine call; false when the row is read alone.
  bool readRowsInSight(long row, const FieldList& fields);
  // About two screens of rows: scrolling far reads new rows anyway.
  static constexpr std::size_t kReadRecordsKept = 256;
  // The shown fields and the read mark; made again when other fields are shown.
  const FieldList& cellFields();
  bool rowIsReadOnly(long row);
  bool holdsWholeLibrary(HVServices::IRecordList* list) const;
  std::int64_t sendGroupMessage(std::int64_t code);
  // The tab's search hears the quick-search broadcast only while its tab searches; the
  // field chosen for the search is the one its hits are marked in.
  void listenForQuickSearch(HVServices::FieldID chosenField = 0);
  void stopListeningForQuickSearch();
  // Marks the words of a quick search in the list shown (nothing for no words).
  void markQuickSearchHits(const std::vector<std::wstring>& terms, HVServices::FieldID chosenField);
  // Drops the tab's quick search that is still running.
  void cancelQuickSearch();
  // With no group controller the library's own records are the group shown again.
  void redisplayLibraryRecords();
  // -1: no controller knows the item's command.
  std::int32_t validateControllerMenuItem(pf::MenuItem& item);
  void selectByMembership(HVServices::IRecordList* selection);
  // One of the batches over the selected references' files: its texts' keys, the engine's
  // operation and the summary of its counts (records, done, left undone).
  struct FileBatch {
    const char* title = "";
    const char* before = "";
    const char* failed = "";
    std::function<HVServices::HVResult(Refloom::IDatabaseExtension&, HVServices::IDatabase*,
                                       HVServices::IRecordList*, HVServices::IProgress*,
                                       std::int64_t&, std::int64_t&, std::int64_t&)>
        run;
    std::function<pf::String(std::int64_t, std::int64_t, std::int64_t)> summary;
    // The open editors' part, before the engine's.
    std::function<HVServices::HVResult(HVServices::IRecordList*, HVServices::IProgress*,
                                       std::int64_t&, std::int64_t&, std::int64_t&)>
        inOpenRefs;
  };
  bool runFileBatch(const FileBatch& batch);
  // A copy of the selection the batches work on; null when nothing is selected.
  Ovalith::CBasePtr<HVServices::IRecordList> copyOfSelection();
  bool confirmBatch(const char* title, const char* before, std::int64_t count);
  // Each record, last first, is offered to doInEditor; one it did (done) advances the
  // progress and leaves the list. The first non-zero code ends the walk.
  HVServices::HVResult walkOpenEditors(
      HVServices::IRecordList* records, HVServices::IProgress* progress,
      const std::function<HVServices::HVResult(const std::string&, bool&)>& doInEditor);
  std::int64_t selectedFieldRating();

  pf::Weak<LibraryDocument> m_document;
  pf::Weak<LibraryListToolbarController> m_listToolbar;
  pf::Ref<OZSharedGroupsViewController> m_sharedGroupsPanel;
  std::unique_ptr<SyncStatusHost> m_syncStatusHost;
  pf::Ref<SyncStatusViewController> m_syncStatusPane;
  pf::Weak<SearchBarLayoutController> m_searchBar;
  pf::Weak<SearchTableController> m_searchTable;
  bool _promisingNSStringPboardType = false;  // plain text promised on the general pasteboard
  pf::Ref<pf::Menu> m_contextMenu;
  OZLibrarySelectionBehavior m_selectionBehavior;
  pf::Ref<OZLibraryView> m_tableView;
  pf::Ref<pf::ScrollView> m_scroll;
  pf::Ref<pf::TableView> m_table;
  pf::Ref<OZQuickEditController> m_quickEdit;
  Ovalith::CBasePtr<HVServices::IRecordList> m_CurrentRecordList;
  SortSpec m_sortSpec;
  pf::Weak<OZListColumn> m_lastSortedColumn;
  bool m_bIsTableViewReadOnly = false;
  bool m_bShouldUpdateLibWinViews = true;
  pf::Ref<pf::Font> m_libraryFont;
  pf::Ref<pf::Font> m_boldLibraryFont;
  // A row's record as read, with the fields read (null: all of them).
  struct ReadRecord {
    OZRecord record;
    FieldList fields;
  };
  OZRecord m_currentRecord;
  FieldList m_currentFields;
  std::int64_t m_currentRow = -1;
  // The records of the rows drawn lately: drawing the same rows again (a key typed in the
  // quick search, the selection moved) reads none of them from the library again. They
  // belong to the list and the count they were read from; a row read for the cells serves
  // only the cells of the columns it was read for.
  std::unordered_map<std::int64_t, ReadRecord> m_readRecords;
  const HVServices::IRecordList* m_readRecordsFrom = nullptr;
  std::int64_t m_readRecordsCount = -1;
  std::int64_t m_recordReads = 0;
  std::int64_t m_recordReadCalls = 0;
  FieldList m_cellFields;
  std::vector<HVServices::FieldID> m_cellFieldsFor;
  // Looked up with the first row read after the rows were reset.
  std::optional<bool> m_firstAuthorsOnly;
  std::vector<HVServices::FieldID> m_displayFields;
  pf::Ref<pf::Menu> m_headerMenu;
  long m_menuFromColumn = -1;
  pf::Ref<OZLibraryHeaderView> m_headerView;
  pf::Ref<OZSortOptionsDialogController> m_sortDialog;
  std::int32_t m_shownView = 0;
  bool m_restoreDetailToOpen = false;
  bool m_highlight = false;
  std::vector<std::wstring> m_terms;
  HVServices::FieldID m_highlightedField = 0;
  std::wstring m_searchText;
  pf::String m_quickSearchQuery;
  pf::Ref<OZSearchControllerVendor> m_searchVendor;
  Layout m_layout;
  TabInfo m_tabInfo;
  pf::Ref<LibraryRecordListDrag> m_drag;
};
