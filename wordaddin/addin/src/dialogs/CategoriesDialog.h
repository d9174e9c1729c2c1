/*
 * Ties a modal dialog's data side to its window side. The dialog object shares ownership of the
 * database, keeps the record set on show and a cache of its rows, and implements two small list
 * interfaces that it can hand to its embedded group editor. That editor works through plain
 * pointers to the database and the two interfaces, so it needs no knowledge of windows or tables.
 * On the window side, a window controller refers weakly to two list controllers, and all three
 * reach the dialog through a plain m_pData pointer. The dialog object must therefore outlive any
 * use its controllers make of it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/Responder.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "wordaddin/addin/src/dialogs/EmbeddedLibrary.h"
#include "wordaddin/dialogs/ModalDialog.h"
#include "wordaddin/dialogs/TableSupport.h"

namespace pf {
// Names are enough here because these types appear behind pointers, references or smart pointers.
// A source file that calls their members has to include their own headers.
class Menu;
class MenuItem;
class NibRegistry;
class NotificationObservation;
class SearchField;
class TextView;
class ValidatedItem;
}  // namespace pf

// The Configure Categories dialog: the document's bibliography categories on the left (add,
// rename, delete, reorder, title or heading style, references dropped on them), the
// references of the category chosen on the right with a search, the count, the library and
// a preview. Nothing reaches the document before OK.
namespace CocoaDialogs {

// Declared ahead because the dialog returns a pointer to the window controller, and the record
// list controller holds a Ref to it, before that class is defined below.
class ConfigureBibliographyCategoriesDlgController;
class OZCategoriesTableViewController;
class OZCategoriesRecordListTableViewController;

// The private drag types: the dragged rows of the record list or of the categories list.
inline constexpr const char* kRecordSetPasteBoardType = "RefloomRecordSetPasteBoardDataType";
// The source and the target of a drag must use the same constant, since a type string that differs
// by one character names a different type.
inline constexpr const char* kCategoryPasteBoardType = "RefloomCategorPasteBoardDataType";

// The group editor's view of the categories list. It holds this interface as a plain pointer, so
// the implementing object must live at least as long as the editor.
class IBibliographyCategoriesListCtrl {
 public:
  virtual ~IBibliographyCategoriesListCtrl() = default;
  virtual void RefreshCategoriesList() = 0;
};

class IBibliographyCategoriesRecordListCtrl {
 public:
  virtual ~IBibliographyCategoriesRecordListCtrl() = default;
  // Returns shared ownership, so a set obtained here stays alive for the caller even if the dialog
  // switches to another one meanwhile.
  virtual std::shared_ptr<WT::IRecordSet> GetDisplayedRecordSet() = 0;
  virtual void RefreshRecordList(bool reset) = 0;
};

// The edits of the categories, on the database.
class CBibliographyCategoriesController {
 public:
  // Stores three borrowed pointers and owns none of them. The embedded member in the dialog meets
  // this rule, as the dialog itself implements both interfaces.
  CBibliographyCategoriesController(CEmbeddedLibraryDatabase* database,
                                    IBibliographyCategoriesListCtrl* list,
                                    IBibliographyCategoriesRecordListCtrl* records)
      : m_database(database), m_list(list), m_records(records) {}
  int GetGroupForRecordSet(const CEmbeddedLibraryRecordSet* set) const;
  // Positions 0 and 1 are the automatic groups, and 2 is the first that is not. A negative
  // position also gives true, so -1 passes as automatic and a true result does not prove that the
  // group exists. Positions are not outline rows, which also count the headers.
  static bool IsAutoGroup(int position) { return position < 2; }
  bool IsAutoGroupSet(const CEmbeddedLibraryRecordSet* set) const;
  void OnAddReferencesToGroup(int position, const CEmbeddedLibraryRecordSet& set);
  void RemoveFromOtherGroups(int position, const CEmbeddedLibraryRecordSet& set);
  void OnRemoveReferencesFromGroup(int position, const CEmbeddedLibraryRecordSet& set);
  void OnAppendReferenceGroup();
  void OnRemoveReferenceGroup(int position);
  void OnMoveGroups(int from, int to);
  // The pointer is borrowed; the caller must not delete it or keep it beyond the dialog's life.
  CEmbeddedLibraryDatabase* Database() const { return m_database; }

 private:
  bool Valid(int position) const;
  CEmbeddedLibraryDatabase* m_database;
  IBibliographyCategoriesListCtrl* m_list;
  IBibliographyCategoriesRecordListCtrl* m_records;
};

// Being both list interfaces itself, the dialog can pass its own address twice to the editor it
// contains.
class CConfigureBibliographyCategoriesDlg : public CModalDialog,
                                            public IBibliographyCategoriesListCtrl,
                                            public IBibliographyCategoriesRecordListCtrl {
 public:
  explicit CConfigureBibliographyCategoriesDlg(std::shared_ptr<CEmbeddedLibraryDatabase> database);
  ~CConfigureBibliographyCategoriesDlg() override;
  pf::Ref<ModalDialogController> CreateController() override;
  void RefreshCategoriesList() override;
  // Can be null while no set has been assigned, so test the result before using it.
  std::shared_ptr<WT::IRecordSet> GetDisplayedRecordSet() override { return m_displayedSet; }
  void RefreshRecordList(bool reset) override;
  WT::SearchSpec MakeSearchSpec(const CString& text, int cachedOnly) const;

  void OnChangeRecordList(std::shared_ptr<WT::IRecordSet> set);
  void OnSearch(const std::wstring& text);
  void OnClearSearch();
  int GetRowCount() const;
  // Cached rows are looked up by row number. Once the set or its order changes, row 5 may be
  // another record, and a cached row 5 would show the old one until the cache is cleared.
  void ClearCachedRows() { m_cachedRows.Clear(); }
  bool IsCachedRow(int row) const { return m_cachedRows.IsCached(row); }
  // Gives a reference, not a copy, so do not hold it across ClearCachedRows. Unlike IsCachedRow it
  // is not const, so it cannot be called on a const dialog.
  const WT::RecordSetRow& GetCachedRow(int row);
  CString GetLibraryName(WT::RecordID id);
  void GetPreview(WT::RecordID id, std::vector<CStyledString>& lines);

  CBibliographyCategoriesController& Controller() { return m_categories; }
  // Dereferences without a test, so the dialog must have been built with a database that is not
  // null.
  CEmbeddedLibraryDatabase& Database() { return *m_database; }
  ConfigureBibliographyCategoriesDlgController* WindowController() const;

 private:
  // Keep this above m_categories. Members are built in declaration order and destroyed in reverse,
  // so the database is ready when the editor receives its pointer and is released after the editor
  // is gone.
  std::shared_ptr<CEmbeddedLibraryDatabase> m_database;
  RowCache m_cachedRows;
  // Has no default constructor, so the dialog's constructor must initialize it explicitly with the
  // database and the two interfaces.
  CBibliographyCategoriesController m_categories;
  std::shared_ptr<WT::IRecordSet> m_displayedSet;
};

// Runs the dialog on the document's embedded library; true on OK, when the categories were
// stored in the document.
bool DoConfigureReferenceCategoriesDlg(WT::IDocument* document);

// A row of the categories list, as its outline shows it: the name and the count.
class OZCategoriesTableCellView : public pf::View {
 public:
  OZCategoriesTableCellView(pf::Rect frame, const pf::String& name, const pf::String& count,
                            bool heading);
  // Dereferences the Ref, so both fields must exist before the accessors are called. The const
  // covers the cell only; the caller can still change the text field.
  pf::TextField& textField() const { return *m_textField; }
  pf::TextField& countTextField() const { return *m_countTextField; }
  // The count fits its text at the right edge; the name ends where the count begins.
  void sizeToFit() override;

 private:
  pf::Ref<pf::TextField> m_textField, m_countTextField;
};

// The categories list: its rows (headers at 0 and 3, the two automatic groups, then the
// categories), its drags and drops, and the actions of its buttons and menu.
class OZCategoriesTableViewController : public pf::Object,
                                        public pf::OutlineViewDataSource,
                                        public pf::OutlineViewDelegate,
                                        public pf::TextFieldDelegate,
                                        public pf::NibAwaking {
 public:
  void awakeFromNib() override;
  CEmbeddedLibraryDatabase* GetDatabase() const;
  // Gives the vector itself. Adding or removing elements can invalidate pointers and references
  // into it, so fetch a group again after such an edit.
  std::vector<CReferenceGroup>* GetCustomReferenceGroups() const;
  // Returns a reference and so cannot report that there is no group. Callers must rule out the
  // header rows 0 and 3 first; with that layout the first category is at row 4, not at position 2.
  CReferenceGroup& GetReferenceGroupForRow(long row) const;
  // A pointer, unlike the row lookup above, so that having no group selected can be expressed as
  // null.
  CReferenceGroup* GetSelectedReferenceGroup() const;
  std::shared_ptr<CEmbeddedLibraryRecordSet> GetSelectedRecordSet() const;
  void refreshList();
  void refreshList(long row);
  long rowForClick(pf::Object* sender) const;
  long editableRowForClick(pf::Object* sender) const;
  long selectedRow() const;
  bool tableView_shouldSelectRow(long row) const;
  bool tableView_isGroupRow(long row) const;
  void OnAddCategory(pf::Object* sender);
  void OnDeleteCategory(pf::Object* sender);
  void OnRenameCategory(pf::Object* sender);
  void OnStyleTitle(pf::Object* sender);
  void OnStyleCategory(pf::Object* sender);
  void OnEditStyles(pf::Object* sender);
  void doubleClick(pf::Object* sender);
  // Without override the compiler does not check this signature against a base class. The same
  // holds for the other methods here that lack the keyword, so change their parameters with care.
  bool validateUserInterfaceItem(pf::ValidatedItem& item);
  void categoryNameDidChange(pf::TextField* field);
  void controlTextDidEndEditing(const pf::Notification& n) override;
  // Return ends the name's editing; Escape leaves a new, nameless category out.
  bool control_textView_doCommandBySelector(pf::TextField& field, const std::string& command);
  void tableViewSelectionDidChange(const pf::Notification& n);
  bool tableView_writeRowsWithIndexes_toPasteboard(const std::vector<long>& rows,
                                                   pf::Pasteboard& board);
  // As in Cocoa's table protocol, validation is asked repeatedly while the drag moves, so it
  // should only answer and change nothing. The edit belongs in the accept method, which must agree
  // with it about the rows and types allowed.
  pf::DragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      const pf::DraggingInfo& info, long row, pf::TableViewDropOperation op);
  bool tableView_acceptDrop_row_dropOperation(const pf::DraggingInfo& info, long row,
                                              pf::TableViewDropOperation op);

  // The outline's data source and delegate (a flat list of rows).
  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  // False for every item, headers included, so the rows all sit at the top level and a row's child
  // index equals its row number.
  bool outlineView_isItemExpandable(pf::OutlineView&, pf::Object*) override { return false; }
  bool outlineView_writeItems_toPasteboard(pf::OutlineView& outline,
                                           const std::vector<pf::Object*>& items,
                                           pf::Pasteboard& pasteboard) override;
  // An outline describes a drop by parent item and child index, whereas the table-style method
  // takes a row and an operation. In a flat list, a drop at the root with child index 5 lies
  // between rows 4 and 5.
  pf::DragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(
      pf::OutlineView& outline, const pf::DraggingInfo& info, pf::Object* item,
      long childIndex) override;
  bool outlineView_acceptDrop_item_childIndex(pf::OutlineView& outline,
                                              const pf::DraggingInfo& info, pf::Object* item,
                                              long childIndex) override;
  pf::Ref<pf::View> outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                        pf::TableColumn* column,
                                                        pf::Object* item) override;
  bool outlineView_shouldSelectItem(pf::OutlineView& outline, pf::Object* item) override;
  long numberOfRowsInTableView() const;

  // Returned by reference, so the implementation must give a table that outlives the call, such as
  // a static one, not a local.
  const pf::MethodTable& methods() const override;

  // Weak, so the outline is not kept alive from here and may be gone; check it before use.
  pf::Weak<pf::OutlineView> m_categoriesTableView;
  pf::Weak<pf::TextField> m_nameField;
  int isAwakeFromNib = 0;
  // Starts null and no constructor takes it, so it must be assigned after creation and before
  // anything that needs the database or the dialog.
  CConfigureBibliographyCategoriesDlg* m_pData = nullptr;

 private:
  // Bridges the two styles of callback: the outline passes item objects, while the table-style
  // methods work with row numbers.
  long RowOfItem(pf::Object* item) const;
  // Strong references keep the row objects alive while the outline passes them around as plain
  // pointers.
  std::vector<pf::Ref<pf::Object>> m_rows;
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
  // The name the selected category had when its editing began.
  std::wstring m_nameBefore;
};

// The record list: its rows from the dialog's row cache; its rows drag out.
class OZCategoriesRecordListTableViewController : public pf::Object,
                                                  public pf::TableViewDataSource {
 public:
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  void tableViewSelectionDidChange(const pf::Notification& n);
  void tableView_sortDescriptorsDidChange(pf::TableView& table);
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);
  bool tableView_writeRowsWithIndexes_toPasteboard(pf::TableView& table,
                                                   const std::vector<long>& rows,
                                                   pf::Pasteboard& pasteboard);
  // The data source's entry point. It forwards unchanged, so a drag gets the same contents
  // whichever of the two names is called.
  bool tableView_writeRows_toPasteboard(pf::TableView& table, const std::vector<long>& rows,
                                        pf::Pasteboard& pasteboard) override {
    return tableView_writeRowsWithIndexes_toPasteboard(table, rows, pasteboard);
  }
  const pf::MethodTable& methods() const override;

  // Strong in this direction, while the window controller refers back weakly. Making both strong
  // would form a cycle that keeps both objects alive.
  pf::Ref<ConfigureBibliographyCategoriesDlgController> m_pController;
  CConfigureBibliographyCategoriesDlg* m_pData = nullptr;
};

class ConfigureBibliographyCategoriesDlgController : public ModalDialogController,
                                                     public pf::SplitViewDelegate {
 public:
  explicit ConfigureBibliographyCategoriesDlgController(CConfigureBibliographyCategoriesDlg* data);
  static pf::Ref<ConfigureBibliographyCategoriesDlgController> initFromNib(
      CConfigureBibliographyCategoriesDlg* data);
  void InitWindow();
  void InitCategoriesListView();
  void InitRecordListView();
  void LoadDialogData() override;
  void windowDidLoad() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5266; }
  void windowWillClose(const pf::Notification& n);
  std::shared_ptr<CEmbeddedLibraryRecordSet> GetSelectedRecordSet();
  std::shared_ptr<CEmbeddedLibraryRecordSet> GetCategoryRecordSet();
  void RefreshCategoriesList();
  void RefreshRecordList(bool reset);
  void OnSearch(pf::Object* sender);
  // Takes a reference and so needs a real set, while DisplayRecordSet takes a pointer and can be
  // passed null.
  void SortRecordList(WT::IRecordSet& set);
  void DisplayRecordSet(WT::IRecordSet* set);
  void SetResponderToCategoriesList();
  void SetResponderToRecordList();
  void SetResponderToSearchField();
  void updateCueBannerStatus(const pf::String* text);
  void updateDialogControls();
  void updateRecordCount(long count);
  // The optional has three outcomes: true, false, or no answer. An optional that holds false still
  // tests as true in a condition, so read its value and not just its presence. The plain bool
  // version below has no way to give no answer.
  std::optional<bool> shouldAdjustSizeOfSubview(pf::SplitView& split, pf::View& view) override;
  bool splitView_shouldAdjustSizeOfSubview(pf::SplitView& split, pf::View& view);
  const pf::MethodTable& methods() const override;

  // Has no default value, unlike the same field in the list controllers, so the constructor must
  // set it.
  CConfigureBibliographyCategoriesDlg* m_pData;
  pf::Weak<pf::SearchField> m_querySearchField;
  // The categories list controller keeps its own weak pointer of the same name, so connecting one
  // does not connect the other.
  pf::Weak<pf::OutlineView> m_categoriesTableView;
  pf::Weak<pf::TableView> m_recordListTableView;
  pf::Weak<pf::TextField> m_cueBannerTextField, m_libraryTextField, m_recordCountTextField;
  pf::Weak<pf::TextView> m_previewTextView;
  pf::Weak<OZCategoriesTableViewController> m_categoriesTableViewController;
  pf::Weak<OZCategoriesRecordListTableViewController> m_categoriesRecordListTableViewController;
  // Lives in the window controller and not in a record set, so it remains when another set is
  // displayed and can be applied to that one too.
  TableSort m_recordSort;

 private:
  pf::Ref<pf::NotificationObservation> m_closeObserver, m_recordSelectionObserver;
};

// Works on the caller's registry through a reference and returns nothing.
void RegisterCategoriesNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
