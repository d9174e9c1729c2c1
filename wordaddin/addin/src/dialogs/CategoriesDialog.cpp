/*
 * Runs a modal dialog that sorts a document's references into categories, working on an in-memory
 * database that is stored in the document after OK. Group 0 keeps its references through these
 * edits, group 1 takes those that leave a category, and groups from 2 up are the user's. The left
 * list turns clicks, drags and typed names into edits; the edits controller changes the groups and
 * calls back through the dialog to refresh both lists. The dialog holds the displayed record set,
 * and the record list reads it through a cache that must be cleared whenever that set changes.
 */
#include "wordaddin/addin/src/dialogs/CategoriesDialog.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Question.h"
#include "pf/TextConversion.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/ReferencePreviewFormatter.h"
#include "wordaddin/dialogs/StyledTextConversion.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/ScopeGuards.h"

namespace CocoaDialogs {

namespace {

// The text behind this id goes through FillPercent, which puts the searched text in place of its
// %@ mark.
constexpr unsigned kMsgNoCategoryMatches = 25026;

// The categories list: a right click gives the row's menu.
class CategoriesOutlineView : public pf::OutlineView {
 public:
  using pf::OutlineView::OutlineView;
  // The row under the pointer is stored as the clicked row before the menu opens, because
  // rowForClick reads it both when the menu items are validated and when one is chosen. Without
  // this the menu could act on the selected row instead.
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override {
    setClickedRow(rowAtPoint(convertPointFrom(pf::Point{e.x, e.y}, nullptr)));
    return rowMenu;
  }
  // Filled in by RegisterCategoriesNibs. One menu serves the whole list, so its commands find
  // their row through rowForClick.
  pf::Ref<pf::Menu> rowMenu;
};

// The name of the category chosen: Return and Escape are the list's to decide.
class CategoryNameField : public pf::TextField {
 public:
  using pf::TextField::TextField;
  // Escape is recognised by key code 53 or character 0x1B, Return by key code 36 or 76. The key
  // goes to the list controller first and is swallowed if that returns true. Escape on a category
  // that has a name returns false and so gets the field's usual handling.
  void keyDown(const pf::Event& e) override {
    const bool escape = e.keyCode == 53 || (!e.characters.empty() && e.characters[0] == 0x1B);
    const bool newline = e.keyCode == 36 || e.keyCode == 76;
    if (auto* list = dynamic_cast<OZCategoriesTableViewController*>(delegate());
        list && (escape || newline))
      if (list->control_textView_doCommandBySelector(
              *this, escape ? "cancelOperation:" : "insertNewline:"))
        return;
    pf::TextField::keyDown(e);
  }
};

// A row of the categories list as its outline's item.
class CategoryRow : public pf::Object {
 public:
  explicit CategoryRow(long at) : row(at) {}
  // The row number when refreshList built the item, headings included. The items are rebuilt with
  // the list, which keeps the number in step with the groups.
  long row;
};

// The dragged rows, as the pasteboard keeps them for one drag inside the dialog.
std::string RowsText(const std::vector<long>& rows) {
  // Rows 4 and 7 become "4,7", and RowsOf reads them back in the same order; no rows give an empty
  // text.
  std::string text;
  for (long r : rows)
    text += (text.empty() ? "" : ",") + std::to_string(r);
  return text;
}

// Missing or empty text gives no rows, which the category drop takes as nothing to move. A part
// that is not a number reads as 0.
std::vector<long> RowsOf(const std::optional<std::string>& text) {
  std::vector<long> rows;
  if (!text) return rows;
  std::stringstream parts(*text);
  for (std::string part; std::getline(parts, part, ',');)
    rows.push_back(std::strtol(part.c_str(), nullptr, 10));
  return rows;
}

// Replaces the first mark only: "Library: %@" with "Main" gives "Library: Main". A format without
// the mark comes back unchanged, and a mark inside the value is not filled in again.
pf::String FillPercent(const pf::String& format, const std::u16string& value,
                       const char16_t* mark) {
  std::u16string out = format.units();
  if (const std::size_t at = out.find(mark); at != std::u16string::npos)
    out.replace(at, std::char_traits<char16_t>::length(mark), value);
  return pf::String(out);
}

}  // namespace

// ---- the controller of the edits

bool CBibliographyCategoriesController::Valid(int position) const {
  // Refuses a missing database and positions outside the vector, so a caller may index Groups()
  // once this is true. With 4 groups, 0 to 3 pass.
  return m_database && position >= 0 &&
         static_cast<std::size_t>(position) < m_database->Groups().size();
}

// Compares the sets by identity, not by content: a search result or a copy with the same records
// gives -1.
int CBibliographyCategoriesController::GetGroupForRecordSet(
    const CEmbeddedLibraryRecordSet* set) const {
  if (!m_database) return -1;
  const auto& groups = m_database->Groups();
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (groups[g].m_records.get() == set) return static_cast<int>(g);
  return -1;
}

// Positions 0 and 1 are the groups shown under the first heading. A set that belongs to no group
// gives -1 and therefore false.
bool CBibliographyCategoriesController::IsAutoGroupSet(const CEmbeddedLibraryRecordSet* set) const {
  const int group = GetGroupForRecordSet(set);
  return group == 0 || group == 1;
}

// Starts at 1 so that group 0 keeps its references. After an add to position 3, the references are
// taken out of 1, 2 and 4 upwards, which leaves them in one group besides group 0.
void CBibliographyCategoriesController::RemoveFromOtherGroups(
    int position, const CEmbeddedLibraryRecordSet& set) {
  auto& groups = m_database->Groups();
  for (std::size_t g = 1; g < groups.size(); ++g)
    if (static_cast<int>(g) != position) groups[g].m_records->RemoveRecordSet(set);
}

// Both changes to the groups come before the refreshes, so the lists redraw from the finished
// state. Position 0 is refused; position 1 is allowed and serves to take references out of their
// category.
void CBibliographyCategoriesController::OnAddReferencesToGroup(
    int position, const CEmbeddedLibraryRecordSet& set) {
  if (!Valid(position) || position == 0) return;
  m_database->Groups()[static_cast<std::size_t>(position)].m_records->AddRecordSet(set);
  RemoveFromOtherGroups(position, set);
  if (m_list) m_list->RefreshCategoriesList();
  if (m_records) m_records->RefreshRecordList(false);
}

// Position 2 is the lowest that can lose references this way. What is taken out goes to group 1,
// so it still belongs to a group besides group 0, and the record list is then refreshed with its
// selection at the top.
void CBibliographyCategoriesController::OnRemoveReferencesFromGroup(
    int position, const CEmbeddedLibraryRecordSet& set) {
  if (!Valid(position) || position < 2) return;
  auto& groups = m_database->Groups();
  groups[static_cast<std::size_t>(position)].m_records->RemoveRecordSet(set);
  groups[1].m_records->AddRecordSet(set);
  if (m_list) m_list->RefreshCategoriesList();
  if (m_records) m_records->RefreshRecordList(true);
}

// The new group has no name yet and gets an empty record set of its own. It goes at the end, where
// OnAddCategory looks for it. Growing the vector can move the groups in memory, so a pointer or
// reference to a CReferenceGroup must not be kept across this call.
void CBibliographyCategoriesController::OnAppendReferenceGroup() {
  if (!m_database) return;
  CReferenceGroup group;
  group.m_editable = true;
  group.m_records = m_database->NewRecordSet();
  m_database->Groups().push_back(std::move(group));
  if (m_list) m_list->RefreshCategoriesList();
}

// The category's references are handed to group 1 before the erase, while its record set is still
// at hand. Later groups move down one position, so positions and pointers taken before the call no
// longer fit.
void CBibliographyCategoriesController::OnRemoveReferenceGroup(int position) {
  if (!Valid(position) || position < 2) return;
  auto& groups = m_database->Groups();
  groups[1].m_records->AddRecordSet(*groups[static_cast<std::size_t>(position)].m_records);
  groups.erase(groups.begin() + position);
  if (m_list) m_list->RefreshCategoriesList();
}

// The target is the position wanted once the group has been taken out. With groups 0, 1, A, B, C,
// D, a move from 2 to 4 gives 0, 1, B, C, A, D. A target past the end is cut to the end, and
// neither position may be below 2, which keeps groups 0 and 1 in place. There is no refresh here;
// the drop code does it.
void CBibliographyCategoriesController::OnMoveGroups(int from, int to) {
  auto& groups = m_database->Groups();
  if (!Valid(from) || from < 2 || to < 2) return;
  CReferenceGroup moved = std::move(groups[static_cast<std::size_t>(from)]);
  groups.erase(groups.begin() + from);
  to = std::min<int>(to, static_cast<int>(groups.size()));
  groups.insert(groups.begin() + to, std::move(moved));
}

// ---- the dialog's data

CConfigureBibliographyCategoriesDlg::CConfigureBibliographyCategoriesDlg(
    std::shared_ptr<CEmbeddedLibraryDatabase> database)
    : m_database(std::move(database)), m_categories(m_database.get(), this, this) {}

CConfigureBibliographyCategoriesDlg::~CConfigureBibliographyCategoriesDlg() {
  // The destructor's body runs before the members are destroyed, so the displayed set is let go
  // while m_database still holds the database.
  m_displayedSet.reset();
}

pf::Ref<ModalDialogController> CConfigureBibliographyCategoriesDlg::CreateController() {
  return ConfigureBibliographyCategoriesDlgController::initFromNib(this);
}

ConfigureBibliographyCategoriesDlgController*
CConfigureBibliographyCategoriesDlg::WindowController() const {
  return dynamic_cast<ConfigureBibliographyCategoriesDlgController*>(m_controller.get());
}

// The set is stored before the window is told, because DisplayRecordSet makes the table ask for
// GetRowCount and GetCachedRow, and both read m_displayedSet. A null set is allowed and shows as
// an empty list.
void CConfigureBibliographyCategoriesDlg::OnChangeRecordList(std::shared_ptr<WT::IRecordSet> set) {
  m_displayedSet = std::move(set);
  if (ConfigureBibliographyCategoriesDlgController* c = WindowController())
    c->DisplayRecordSet(m_displayedSet.get());
}

// Searches the selected category's own set and not the one on display, so a second search does not
// narrow the first. If there are hits the focus moves to the record list, which the window
// controller's OnSearch checks afterwards.
void CConfigureBibliographyCategoriesDlg::OnSearch(const std::wstring& text) {
  ConfigureBibliographyCategoriesDlgController* c = WindowController();
  std::shared_ptr<CEmbeddedLibraryRecordSet> category = c ? c->GetCategoryRecordSet() : nullptr;
  if (!category) return;
  std::shared_ptr<CEmbeddedLibraryRecordSet> found = category->Search(text);
  const bool any = found->GetCount() > 0;
  OnChangeRecordList(found);
  if (any && c) c->SetResponderToRecordList();
}

// Puts the whole category back in place of the search result, or an empty list when no category is
// selected.
void CConfigureBibliographyCategoriesDlg::OnClearSearch() {
  ConfigureBibliographyCategoriesDlgController* c = WindowController();
  OnChangeRecordList(c ? c->GetCategoryRecordSet() : nullptr);
}

int CConfigureBibliographyCategoriesDlg::GetRowCount() const {
  return m_displayedSet ? m_displayedSet->GetCount() : 0;
}

// The cache gets the current row count and a loader that fetches a range of rows from the
// displayed set. The result is a reference into that cache, so it should not be used after
// ClearCachedRows.
const WT::RecordSetRow& CConfigureBibliographyCategoriesDlg::GetCachedRow(int row) {
  return m_cachedRows.Get(row, GetRowCount(), [this](int first, int last) {
    return m_displayedSet ? m_displayedSet->GetRange(first, last) : std::vector<WT::RecordSetRow>();
  });
}

CString CConfigureBibliographyCategoriesDlg::GetLibraryName(WT::RecordID id) {
  return m_displayedSet ? m_displayedSet->GetDatabase(id) : CString();
}

// Without a displayed set the vector stays as it came in, so callers should pass an empty one.
void CConfigureBibliographyCategoriesDlg::GetPreview(WT::RecordID id,
                                                     std::vector<CStyledString>& lines) {
  if (m_displayedSet) lines = m_displayedSet->GetPreview(id);
}

WT::SearchSpec CConfigureBibliographyCategoriesDlg::MakeSearchSpec(const CString& text,
                                                                   int cachedOnly) const {
  WT::SearchSpec spec;
  spec.Text = text;
  spec.Kind = 0;
  spec.Option = 0;
  spec.UseCachedResult = cachedOnly;
  return spec;
}

// The dialog was given to the edits controller as both of its listeners, so edits reach the window
// through this method and RefreshRecordList. Without a window the calls do nothing.
void CConfigureBibliographyCategoriesDlg::RefreshCategoriesList() {
  if (ConfigureBibliographyCategoriesDlgController* c = WindowController())
    c->RefreshCategoriesList();
}

void CConfigureBibliographyCategoriesDlg::RefreshRecordList(bool reset) {
  if (ConfigureBibliographyCategoriesDlgController* c = WindowController())
    c->RefreshRecordList(reset);
}

// The dialog edits a database made for this call alone. Leaving with anything but OK returns
// before the store, so the edits vanish with the database and the document's groups stay as they
// were.
bool DoConfigureReferenceCategoriesDlg(WT::IDocument* document) {
  if (!document) return false;
  WT::stRestoreScreenUpdating draw(document, 1);
  std::shared_ptr<CEmbeddedLibraryDatabase> database = CEmbeddedLibraryDatabase::Create();
  database->LoadEmbeddedLibrary(document);
  database->LoadReferenceGroups(document);
  CConfigureBibliographyCategoriesDlg dialog(database);
  if (dialog.DoModal() != kDialogOK) return false;
  database->StoreUserDefinedReferenceGroups(document, database->Groups());
  return true;
}

// ---- the categories list's cell view

OZCategoriesTableCellView::OZCategoriesTableCellView(pf::Rect frame, const pf::String& name,
                                                     const pf::String& count, bool heading)
    : pf::View(frame) {
  // The count starts as a box 44 wide that ends 2 before the right edge, and the name takes the
  // space to its left. sizeToFit then moves the border between them to suit the count's text.
  m_textField = pf::make<pf::TextField>(pf::Rect(4, 0, frame.width() - 50, frame.height()), name);
  m_countTextField =
      pf::make<pf::TextField>(pf::Rect(frame.width() - 46, 0, 44, frame.height()), count);
  for (pf::TextField* f : {m_textField.get(), m_countTextField.get()}) {
    f->setEditable(false);
    f->setSelectable(false);
  }
  if (heading) {
    const pf::Ref<pf::Font> bold = pf::Font::boldSystemFontOfSize(pf::Font::systemFontSize() - 2);
    m_textField->setAttributedStringValue(
        pf::AttributedString(name, {{pf::FontAttributeName, pf::Value(bold)}}));
  }
  addSubviews({m_textField, m_countTextField});
  sizeToFit();
}

// Keeps the count's right edge and gives the name the rest. In a cell 276 wide that edge is at
// 274: a count measured at 20 is widened to 28, starts at 246 and leaves the name, which starts at
// 4, a width of 242. The lower bound of 0 covers a cell too narrow for both.
void OZCategoriesTableCellView::sizeToFit() {
  const double right = m_countTextField->frame().maxX();
  m_countTextField->sizeToFit();
  pf::Rect count = m_countTextField->frame();
  // Room for the field's own margins, which the measure leaves out.
  count.size.width += 8;
  count.origin.x = right - count.width();
  m_countTextField->setFrame(count);
  pf::Rect name = m_textField->frame();
  name.size.width = std::max(0.0, count.minX() - name.minX());
  m_textField->setFrame(name);
}

// ---- the categories list

void OZCategoriesTableViewController::awakeFromNib() {
  if (isAwakeFromNib) return;
  isAwakeFromNib = 1;
  // The list takes drops of both private types (the data source decides which).
}

// Null until InitCategoriesListView has set m_pData; until then the list counts no rows.
CEmbeddedLibraryDatabase* OZCategoriesTableViewController::GetDatabase() const {
  return m_pData ? &m_pData->Database() : nullptr;
}

std::vector<CReferenceGroup>* OZCategoriesTableViewController::GetCustomReferenceGroups() const {
  CEmbeddedLibraryDatabase* db = GetDatabase();
  return db ? &db->Groups() : nullptr;
}

// Rows and groups are offset by the headings at rows 0 and 3: rows 1 and 2 are groups 0 and 1, row
// 4 is group 2, row 5 is group 3. Row 0 gives -1 and throws, but row 3 would come out as group 1,
// so callers must rule out the headings first.
CReferenceGroup& OZCategoriesTableViewController::GetReferenceGroupForRow(long row) const {
  std::vector<CReferenceGroup>* groups = GetCustomReferenceGroups();
  const long position = row <= 2 ? row - 1 : row - 2;
  if (!groups || position < 0 || static_cast<std::size_t>(position) >= groups->size())
    throw std::invalid_argument("Row in GetReferenceGroupForRow:row is out of range.");
  return (*groups)[static_cast<std::size_t>(position)];
}

long OZCategoriesTableViewController::selectedRow() const {
  pf::OutlineView* table = m_categoriesTableView.get();
  return table && table->numberOfSelectedRows() > 0 ? *table->selectedRowIndexes().begin() : -1;
}

// Null for no selection, a heading or a row beyond the groups, so callers test a pointer and need
// not expect the throw. The pointer leads into the vector of groups and must not be used after a
// group is added, removed or moved.
CReferenceGroup* OZCategoriesTableViewController::GetSelectedReferenceGroup() const {
  const long row = selectedRow();
  if (row < 0 || !tableView_shouldSelectRow(row) || row >= numberOfRowsInTableView())
    return nullptr;
  return &GetReferenceGroupForRow(row);
}

std::shared_ptr<CEmbeddedLibraryRecordSet> OZCategoriesTableViewController::GetSelectedRecordSet()
    const {
  CReferenceGroup* group = GetSelectedReferenceGroup();
  return group ? group->m_records : nullptr;
}

// The two headings come on top of the groups: 5 groups fill rows 0 to 6. Without a database there
// are no rows, not even the headings.
long OZCategoriesTableViewController::numberOfRowsInTableView() const {
  std::vector<CReferenceGroup>* groups = GetCustomReferenceGroups();
  return groups ? static_cast<long>(groups->size()) + 2 : 0;
}

void OZCategoriesTableViewController::refreshList() {
  refreshList(selectedRow());
}

// A row past the end falls back to the last one: when row 6 of 7 rows has been deleted, row 5 is
// selected. If the last row is heading 3, this selects nothing. The dialog does not hear of the
// new selection, so a caller that changes it must also update the record list, as LoadDialogData
// and the category drop do.
void OZCategoriesTableViewController::refreshList(long row) {
  pf::OutlineView* table = m_categoriesTableView.get();
  if (!table) return;
  m_rows.clear();
  for (long r = 0; r < numberOfRowsInTableView(); ++r)
    m_rows.push_back(pf::make<CategoryRow>(r));
  // The selection is put back without telling the dialog.
  m_selectionObserver = nullptr;
  table->reloadItems();
  if (row >= 0) {
    row = std::min(row, table->numberOfRows() - 1);
    if (row != 3 && row != 0) table->selectRowIndexes_byExtendingSelection({row}, false);
  } else {
    table->deselectAll(nullptr);
  }
  // Held weakly, so the observer does not keep the controller alive and a late notification finds
  // nothing to call.
  pf::Weak<OZCategoriesTableViewController> self(this);
  m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::TableView>(table)),
      [self](const pf::Notification& n) {
        if (OZCategoriesTableViewController* me = self.get()) me->tableViewSelectionDidChange(n);
      });
  // tableViewSelectionDidChange did not run, so m_nameBefore and the name field are brought in
  // line with the selection here.
  CReferenceGroup* group = GetSelectedReferenceGroup();
  m_nameBefore = group ? group->m_name : std::wstring();
  if (pf::TextField* name = m_nameField.get()) {
    name->setStringValue(ToNSString(EncodeEscapeSequences(m_nameBefore)));
    name->setEnabled(group && group->m_editable);
  }
}

bool OZCategoriesTableViewController::tableView_shouldSelectRow(long row) const {
  return row != 0 && row != 3;
}

bool OZCategoriesTableViewController::tableView_isGroupRow(long row) const {
  return row == 0 || row == 3;
}

// A clicked row comes first: on a heading it gives -1 even while a category is selected. The
// selection decides when the table reports no clicked row.
long OZCategoriesTableViewController::rowForClick(pf::Object*) const {
  pf::OutlineView* table = m_categoriesTableView.get();
  if (!table) return -1;
  const long clicked = table->clickedRow();
  if (clicked >= 0) return tableView_shouldSelectRow(clicked) ? clicked : -1;
  return selectedRow();
}

// Gives the clicked or selected row if its group may be edited, and -1 otherwise, so renaming and
// double clicks need a single test.
long OZCategoriesTableViewController::editableRowForClick(pf::Object* sender) const {
  const long row = rowForClick(sender);
  if (row < 0 || row >= numberOfRowsInTableView()) return -1;
  return GetReferenceGroupForRow(row).m_editable ? row : -1;
}

void OZCategoriesTableViewController::OnAddCategory(pf::Object*) {
  pf::OutlineView* table = m_categoriesTableView.get();
  if (!m_pData || !table) return;
  // Taking the focus away ends a running edit of the name, so the typed text goes to the category
  // still selected and not to the new one.
  if (pf::Window* w = table->window()) (void)w->makeFirstResponder(nullptr);
  m_pData->Controller().OnAppendReferenceGroup();
  // The new group is the last row. With one earlier category there are now 4 groups and 6 rows, so
  // row 5 is selected and scrolled into view before the naming starts.
  const long last = numberOfRowsInTableView() - 1;
  refreshList(last);
  table->scrollRowToVisible(last);
  OnRenameCategory(nullptr);
}

void OZCategoriesTableViewController::OnDeleteCategory(pf::Object* sender) {
  pf::OutlineView* table = m_categoriesTableView.get();
  if (!m_pData || !table) return;
  long row = -1;
  // A control inside the list stands for the row it is drawn in, found by turning its origin into
  // the table's coordinates. The menu and the buttons below the list use the clicked or selected
  // row instead.
  if (auto* view = dynamic_cast<pf::View*>(sender); view && view->isDescendantOf(*table))
    row = table->rowAtPoint(view->convertPointTo(pf::Point{0, 0}, table));
  else
    row = rowForClick(sender);
  // Rows below 4 are the headings and the two fixed groups. From row 4 on the group's position is
  // the row less 2, so row 4 removes group 2.
  if (row < 4 || row >= numberOfRowsInTableView() || !GetReferenceGroupForRow(row).m_editable)
    return;
  m_pData->Controller().OnRemoveReferenceGroup(static_cast<int>(row - 2));
}

void OZCategoriesTableViewController::OnRenameCategory(pf::Object* sender) {
  const long row = editableRowForClick(sender);
  pf::OutlineView* table = m_categoriesTableView.get();
  if (row < 0 || !table) return;
  // The row is selected before the field gets the focus, because categoryNameDidChange stores the
  // typed name in the selected group. The old name is kept in case the field is left empty.
  table->selectRowIndexes_byExtendingSelection({row}, false);
  m_nameBefore = GetReferenceGroupForRow(row).m_name;
  if (pf::TextField* name = m_nameField.get()) {
    name->setEnabled(true);
    if (pf::Window* w = name->window()) (void)w->makeFirstResponder(name);
  }
}

// Sets kind 0 where OnStyleCategory sets 1. The change goes straight into the group, and the
// menu's tick follows when validateUserInterfaceItem next runs.
void OZCategoriesTableViewController::OnStyleTitle(pf::Object* sender) {
  const long row = rowForClick(sender);
  if (row < 0 || row >= numberOfRowsInTableView()) return;
  CReferenceGroup& group = GetReferenceGroupForRow(row);
  if (group.m_editable) group.m_kind = 0;
}

void OZCategoriesTableViewController::OnStyleCategory(pf::Object* sender) {
  const long row = rowForClick(sender);
  if (row < 0 || row >= numberOfRowsInTableView()) return;
  CReferenceGroup& group = GetReferenceGroupForRow(row);
  if (group.m_editable) group.m_kind = 1;
}

void OZCategoriesTableViewController::OnEditStyles(pf::Object*) {
  pf::OutlineView* table = m_categoriesTableView.get();
  pf::Window* dialog = table ? table->window() : nullptr;
  // The dialog steps aside while the Style dialog is open and comes back whatever the answer,
  // which is not used.
  if (dialog) dialog->orderOut(nullptr);
  // The word processor's own Style dialog (its built-in dialog 180), shown modally.
  pf::Question q;
  q.kind = pf::Question::Kind::WordDialog;
  q.nibName = "WordDialog.180";
  q.windowTitle = "Style";
  q.messageText = "Style";
  q.buttons = {{"OK", kDialogOK, "\r"}, {"Cancel", kDialogCancel, "\x1b"}};
  q.defaultResponse = kDialogOK;
  q.cancelResponse = kDialogCancel;
  (void)pf::UserAgent::current().ask(q);
  if (dialog) dialog->makeKeyAndOrderFront();
}

void OZCategoriesTableViewController::doubleClick(pf::Object* sender) {
  if (editableRowForClick(sender) >= 0) OnRenameCategory(sender);
}

bool OZCategoriesTableViewController::validateUserInterfaceItem(pf::ValidatedItem& item) {
  const long row = rowForClick(nullptr);
  // Without a usable row, as after a click on a heading, every command is disabled, Add Category
  // included.
  if (row < 0 || row >= numberOfRowsInTableView()) return false;
  const CReferenceGroup& group = GetReferenceGroupForRow(row);
  const std::string action = item.action().text();
  auto* menuItem = dynamic_cast<pf::MenuItem*>(&item);
  if (action == "OnStyleTitle:" || action == "OnStyleCategory:") {
    // The tick shows the group's kind, 0 for the title style and 1 for the category heading style.
    // A group that cannot be edited gets no tick, and both commands are disabled.
    const int kind = action == "OnStyleTitle:" ? 0 : 1;
    if (menuItem)
      menuItem->setState(group.m_editable && group.m_kind == kind ? pf::OnState : pf::OffState);
    return group.m_editable;
  }
  if (action == "OnAddCategory:" || action == "OnEditStyles:") return true;
  if (action == "OnDeleteCategory:" || action == "OnRenameCategory:") return group.m_editable;
  return false;
}

// Runs when an edit of the name ends and works on the group selected at that moment. Escape
// sequences are decoded on the way in, the reverse of the encoding used to show a name in the
// field.
void OZCategoriesTableViewController::categoryNameDidChange(pf::TextField* field) {
  CReferenceGroup* group = GetSelectedReferenceGroup();
  if (!field || !group || !group->m_editable) return;
  const std::wstring typed = pf::utf16ToWideReplacing(field->stringValue().units());
  if (!typed.empty()) {
    group->m_name = DecodeEscapeSequences(typed);
    m_nameBefore = group->m_name;
    refreshList();
    return;
  }
  // An emptied name comes back; a category that never had one goes.
  field->setStringValue(ToNSString(EncodeEscapeSequences(m_nameBefore)));
  if (field->stringValue().empty()) OnDeleteCategory(nullptr);
}

// Moving the focus to the list ends the edit, and controlTextDidEndEditing then stores the name.
// Escape on a category still without a name empties the field first, so the same path deletes the
// category. False leaves the command to the field.
bool OZCategoriesTableViewController::control_textView_doCommandBySelector(
    pf::TextField& field, const std::string& command) {
  if (command == "insertNewline:") {
    if (pf::Window* w = field.window()) (void)w->makeFirstResponder(m_categoriesTableView.get());
    return true;
  }
  if (command == "cancelOperation:") {
    CReferenceGroup* group = GetSelectedReferenceGroup();
    if (group && group->m_name.empty()) {
      field.setStringValue(pf::String());
      if (pf::Window* w = field.window()) (void)w->makeFirstResponder(m_categoriesTableView.get());
      return true;
    }
  }
  return false;
}

// Handles selection changes made outside refreshList. Without a selected group the name field is
// emptied and disabled, and the record list is given a null set.
void OZCategoriesTableViewController::tableViewSelectionDidChange(const pf::Notification&) {
  CReferenceGroup* group = GetSelectedReferenceGroup();
  m_nameBefore = group ? group->m_name : std::wstring();
  if (pf::TextField* name = m_nameField.get()) {
    name->setStringValue(ToNSString(EncodeEscapeSequences(m_nameBefore)));
    name->setEnabled(group && group->m_editable);
  }
  if (m_pData) m_pData->OnChangeRecordList(GetSelectedRecordSet());
}

bool OZCategoriesTableViewController::tableView_writeRowsWithIndexes_toPasteboard(
    const std::vector<long>& rows, pf::Pasteboard& board) {
  // One row below 4 refuses the whole drag, so the headings and the two fixed groups cannot be
  // moved even as part of a larger selection.
  if (rows.empty() || std::any_of(rows.begin(), rows.end(), [](long r) { return r < 4; }))
    return false;
  (void)board.declareTypes({kCategoryPasteBoardType}, this);
  return board.setString(RowsText(rows), kCategoryPasteBoardType);
}

pf::DragOperation
OZCategoriesTableViewController::tableView_validateDrop_proposedRow_proposedDropOperation(
    const pf::DraggingInfo& info, long row, pf::TableViewDropOperation op) {
  if (!info.pasteboard) return pf::DragOperation::None;
  if (info.pasteboard->hasType(kRecordSetPasteBoardType)) {
    // References may land on row 2, which is group 1, or on a category from row 4 up. The
    // headings, group 0 and the row already selected are refused, and so is a drop between two
    // rows.
    if (row == 0 || row == 1 || row == 3 || row == selectedRow() ||
        row >= numberOfRowsInTableView())
      return pf::DragOperation::None;
    return op == pf::TableViewDropOperation::On ? pf::DragOperation::Copy : pf::DragOperation::None;
  }
  if (info.pasteboard->hasType(kCategoryPasteBoardType)) {
    const std::vector<long> dragged =
        RowsOf(info.pasteboard->stringForType(kCategoryPasteBoardType));
    if (dragged.empty() || row <= 3 || op != pf::TableViewDropOperation::Above)
      return pf::DragOperation::None;
    // Dropping a row directly above itself or directly above the next one changes nothing, so both
    // are refused: for row 5 these are targets 5 and 6. The first dragged row decides, here and in
    // the drop itself.
    const long c = dragged.front();
    const bool moves = c < row ? c != row - 1 : c != row;
    return moves ? pf::DragOperation::Copy : pf::DragOperation::None;
  }
  return pf::DragOperation::None;
}

bool OZCategoriesTableViewController::tableView_acceptDrop_row_dropOperation(
    const pf::DraggingInfo& info, long row, pf::TableViewDropOperation) {
  if (!m_pData || !info.pasteboard) return false;
  if (info.pasteboard->hasType(kRecordSetPasteBoardType)) {
    // The pasteboard holds row numbers of the record list. They are turned into record ids through
    // the displayed set before OnAddReferencesToGroup refreshes the lists and the numbers stop
    // matching.
    CEmbeddedLibraryRecordSet dragged(m_pData->Database().weak_from_this());
    for (long r : RowsOf(info.pasteboard->stringForType(kRecordSetPasteBoardType)))
      dragged.AddRecord(m_pData->GetCachedRow(static_cast<int>(r)).id);
    // Row 2 is group 1; from row 4 on the group is the row less 2, so row 6 is group 4.
    const int position = row == 2 ? 1 : static_cast<int>(row - 2);
    m_pData->Controller().OnAddReferencesToGroup(position, dragged);
    return true;
  }
  if (info.pasteboard->hasType(kCategoryPasteBoardType)) {
    const std::vector<long> dragged =
        RowsOf(info.pasteboard->stringForType(kCategoryPasteBoardType));
    if (dragged.empty()) return false;
    const long h = dragged.front();
    // The target row still counts the dragged one, so a move down the list ends one row earlier.
    // Dragging row 4 above row 7 gives row 6, which is a move from group 2 to 4; dragging row 7
    // above row 4 gives row 4.
    const long newRow = h < row ? row - 1 : row;
    m_pData->Controller().OnMoveGroups(static_cast<int>(h - 2), static_cast<int>(newRow - 2));
    refreshList(newRow);
    // OnMoveGroups does not refresh, and refreshList keeps the new selection to itself, so the
    // record list is told here.
    if (m_pData) m_pData->OnChangeRecordList(GetSelectedRecordSet());
    return true;
  }
  return false;
}

// Null or an item of another type gives -1, which stands for no row.
long OZCategoriesTableViewController::RowOfItem(pf::Object* item) const {
  auto* row = dynamic_cast<CategoryRow*>(item);
  return row ? row->row : -1;
}

// The outline is flat: its root has one child per row, headings included, and the rows have no
// children.
long OZCategoriesTableViewController::outlineView_numberOfChildrenOfItem(pf::OutlineView&,
                                                                         pf::Object* item) {
  return item ? 0 : static_cast<long>(m_rows.size());
}

pf::Ref<pf::Object> OZCategoriesTableViewController::outlineView_child_ofItem(pf::OutlineView&,
                                                                              long index,
                                                                              pf::Object* item) {
  if (item || index < 0 || static_cast<std::size_t>(index) >= m_rows.size()) return nullptr;
  return m_rows[static_cast<std::size_t>(index)];
}

bool OZCategoriesTableViewController::outlineView_writeItems_toPasteboard(
    pf::OutlineView&, const std::vector<pf::Object*>& items, pf::Pasteboard& pasteboard) {
  std::vector<long> rows;
  for (pf::Object* item : items)
    rows.push_back(RowOfItem(item));
  return tableView_writeRowsWithIndexes_toPasteboard(rows, pasteboard);
}

pf::DragOperation
OZCategoriesTableViewController::outlineView_validateDrop_proposedItem_proposedChildIndex(
    pf::OutlineView&, const pf::DraggingInfo& info, pf::Object* item, long childIndex) {
  // The outline describes a drop by item and child index, the rules above by row and operation. An
  // item means a drop on that row. No item means a drop between rows, and in this flat list the
  // child index is then the row below the gap.
  if (item)
    return tableView_validateDrop_proposedRow_proposedDropOperation(info, RowOfItem(item),
                                                                    pf::TableViewDropOperation::On);
  return tableView_validateDrop_proposedRow_proposedDropOperation(
      info, childIndex, pf::TableViewDropOperation::Above);
}

bool OZCategoriesTableViewController::outlineView_acceptDrop_item_childIndex(
    pf::OutlineView&, const pf::DraggingInfo& info, pf::Object* item, long childIndex) {
  if (item)
    return tableView_acceptDrop_row_dropOperation(info, RowOfItem(item),
                                                  pf::TableViewDropOperation::On);
  return tableView_acceptDrop_row_dropOperation(info, childIndex,
                                                pf::TableViewDropOperation::Above);
}

pf::Ref<pf::View> OZCategoriesTableViewController::outlineView_viewForTableColumn_item(
    pf::OutlineView& outline, pf::TableColumn* column, pf::Object* item) {
  const long row = RowOfItem(item);
  if (!column || row < 0 || row >= numberOfRowsInTableView()) return nullptr;
  const pf::Rect frame(0, 0, column->width(), outline.rowHeight());
  // The headings are dealt with before the group lookup, because GetReferenceGroupForRow throws
  // for row 0 and would give group 1 for row 3.
  if (row == 0 || row == 3) {
    const pf::String heading =
        row == 0 ? NSLoadString("ConfigureCategories.ReferenceHeading", "References")
                 : NSLoadString("ConfigureCategories.CategoryHeading", "Category Headings");
    auto cell = pf::make<OZCategoriesTableCellView>(frame, heading, pf::String(), true);
    cell->setIdentifier("GroupHeading");
    return cell;
  }
  const CReferenceGroup& group = GetReferenceGroupForRow(row);
  char count[32];
  // A group with 12 references shows "(12)", and one without a record set shows "(0)".
  std::snprintf(count, sizeof count, "(%d)",
                static_cast<int>(group.m_records ? group.m_records->GetCount() : 0));
  auto cell = pf::make<OZCategoriesTableCellView>(
      frame, ToNSString(EncodeEscapeSequences(group.m_name)),
      pf::String::fromUtf8(count).value_or(pf::String()), false);
  cell->setIdentifier(row <= 2 ? "AutoGroup" : "UserGroup");
  return cell;
}

bool OZCategoriesTableViewController::outlineView_shouldSelectItem(pf::OutlineView&,
                                                                   pf::Object* item) {
  return tableView_shouldSelectRow(RowOfItem(item));
}

// These names are the strings that RegisterCategoriesNibs gives the buttons, the menu and the
// double click, and that validateUserInterfaceItem compares. Renaming an action means changing it
// in all of these places.
const pf::MethodTable& OZCategoriesTableViewController::methods() const {
  static const auto table =
      pf::MethodTable::of<OZCategoriesTableViewController>(pf::Object::classMethods())
          .action("OnAddCategory:", &OZCategoriesTableViewController::OnAddCategory)
          .action("OnDeleteCategory:", &OZCategoriesTableViewController::OnDeleteCategory)
          .action("OnRenameCategory:", &OZCategoriesTableViewController::OnRenameCategory)
          .action("OnStyleTitle:", &OZCategoriesTableViewController::OnStyleTitle)
          .action("OnStyleCategory:", &OZCategoriesTableViewController::OnStyleCategory)
          .action("OnEditStyles:", &OZCategoriesTableViewController::OnEditStyles)
          .action("doubleClick:", &OZCategoriesTableViewController::doubleClick)
          .method("validateUserInterfaceItem:",
                  &OZCategoriesTableViewController::validateUserInterfaceItem);
  return table;
}

// ---- the record list

long OZCategoriesRecordListTableViewController::numberOfRowsInTableView(pf::TableView&) {
  return m_pData ? m_pData->GetRowCount() : 0;
}

pf::Value OZCategoriesRecordListTableViewController::tableView_objectValueForTableColumn_row(
    pf::TableView&, pf::TableColumn& column, long row) {
  if (!m_pData) return {};
  // The columns are built with the identifiers "0" to "4", which serve as the index into Columns.
  // Other numbers are refused before a row is fetched.
  const int index = std::atoi(column.identifier().c_str());
  if (index < 0 || index > 4) return {};
  const WT::RecordSetRow& cached = m_pData->GetCachedRow(static_cast<int>(row));
  return pf::Value(pf::wideToUtf8Replacing(cached.Columns[index].View()));
}

void OZCategoriesRecordListTableViewController::tableViewSelectionDidChange(
    const pf::Notification&) {
  if (m_pController) m_pController->updateDialogControls();
}

// Shows the same set once more, which makes DisplayRecordSet sort it by the new order and go back
// to the top row.
void OZCategoriesRecordListTableViewController::tableView_sortDescriptorsDidChange(pf::TableView&) {
  if (m_pController && m_pData)
    m_pController->DisplayRecordSet(m_pData->GetDisplayedRecordSet().get());
}

void OZCategoriesRecordListTableViewController::tableView_didClickTableColumn(
    pf::TableView& table, pf::TableColumn& column) {
  if (m_pController && m_pController->m_recordSort.columnClicked(table, column))
    tableView_sortDescriptorsDidChange(table);
}

// Writes row numbers and not record ids, so the drop has to read them while the same set is
// displayed. Unlike in the categories list, no row is refused.
bool OZCategoriesRecordListTableViewController::tableView_writeRowsWithIndexes_toPasteboard(
    pf::TableView&, const std::vector<long>& rows, pf::Pasteboard& pasteboard) {
  (void)pasteboard.declareTypes({kRecordSetPasteBoardType}, this);
  (void)pasteboard.setString(RowsText(rows), kRecordSetPasteBoardType);
  return true;
}

const pf::MethodTable& OZCategoriesRecordListTableViewController::methods() const {
  static const auto table =
      pf::MethodTable::of<OZCategoriesRecordListTableViewController>(pf::Object::classMethods())
          .method("tableView:didClickTableColumn:",
                  &OZCategoriesRecordListTableViewController::tableView_didClickTableColumn);
  return table;
}

// ---- the window's controller

ConfigureBibliographyCategoriesDlgController::ConfigureBibliographyCategoriesDlgController(
    CConfigureBibliographyCategoriesDlg* data)
    : ModalDialogController("BibliographyCategoriesConfigureDlg"), m_pData(data) {}

pf::Ref<ConfigureBibliographyCategoriesDlgController>
ConfigureBibliographyCategoriesDlgController::initFromNib(
    CConfigureBibliographyCategoriesDlg* data) {
  return pf::make<ConfigureBibliographyCategoriesDlgController>(data);
}

void ConfigureBibliographyCategoriesDlgController::InitWindow() {
  pf::Window* w = window();
  if (!w) return;
  RestoreWindowFrame("ConfigureCategoriesWindowFrame", *w);
  WT::FormatWindowTitle(*w);
}

void ConfigureBibliographyCategoriesDlgController::InitCategoriesListView() {
  if (OZCategoriesTableViewController* c = m_categoriesTableViewController.get())
    c->m_pData = m_pData;
}

void ConfigureBibliographyCategoriesDlgController::InitRecordListView() {
  OZCategoriesRecordListTableViewController* c = m_categoriesRecordListTableViewController.get();
  pf::TableView* table = m_recordListTableView.get();
  if (!c || !table) return;
  c->m_pData = m_pData;
  c->m_pController = pf::Ref<ConfigureBibliographyCategoriesDlgController>(this);
  // The sort keys are the column positions at this moment, which match the identifiers "0" to "4"
  // from the build; SortRecordList later finds the column by that key. This is done before saved
  // columns are restored.
  const auto& columns = table->tableColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    m_recordSort.setPrototype(*columns[i], SortDescriptor{std::to_string(i), true});
  std::optional<std::vector<SortDescriptor>> kept =
      RestoreTableColumns("ConfigureCategoriesColumns", *table);
  // Without a saved layout the list sorts by its first column, Author, in ascending order.
  if (!kept && !columns.empty())
    kept = std::vector<SortDescriptor>{*m_recordSort.prototypeOf(*columns[0])};
  m_recordSort.setDescriptors(kept.value_or(std::vector<SortDescriptor>{}), *table);
  table->setDataSource(c);
  table->setDelegate(c);
  // The observer holds the list controller weakly and checks it on each notification, so it does
  // not prolong its life.
  pf::Weak<OZCategoriesRecordListTableViewController> list(c);
  m_recordSelectionObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::TableView>(table)),
      [list](const pf::Notification& n) {
        if (OZCategoriesRecordListTableViewController* me = list.get())
          me->tableViewSelectionDidChange(n);
      });
}

void ConfigureBibliographyCategoriesDlgController::LoadDialogData() {
  InitWindow();
  InitCategoriesListView();
  InitRecordListView();
  if (pf::SearchField* search = m_querySearchField.get()) search->setSendsWholeSearchString(true);
  if (OZCategoriesTableViewController* c = m_categoriesTableViewController.get()) {
    // Row 1 is group 0, the category shown at the start. refreshList selects it without a
    // notification, so its record set is passed on by hand. The views need their m_pData before
    // this, or the list would count no rows.
    c->refreshList(1);
    if (m_pData) m_pData->OnChangeRecordList(c->GetSelectedRecordSet());
  }
  SetResponderToCategoriesList();
}

void ConfigureBibliographyCategoriesDlgController::windowDidLoad() {
  ModalDialogController::windowDidLoad();
  pf::Weak<ConfigureBibliographyCategoriesDlgController> self(this);
  if (pf::Window* w = window())
    m_closeObserver = pf::NotificationCenter::defaultCenter().observe(
        pf::Window::WillCloseNotification, pf::Value(pf::Ref<pf::Window>(w)),
        [self](const pf::Notification& n) {
          if (ConfigureBibliographyCategoriesDlgController* me = self.get()) me->windowWillClose(n);
        });
  updateCueBannerStatus(nullptr);
}

bool ConfigureBibliographyCategoriesDlgController::SaveDialogData() {
  // A name being typed is committed first.
  if (pf::Window* w = window()) (void)w->makeFirstResponder(nullptr);
  return true;
}

void ConfigureBibliographyCategoriesDlgController::windowWillClose(const pf::Notification&) {
  if (pf::Window* w = isWindowLoaded() ? window() : nullptr)
    SaveWindowFrame("ConfigureCategoriesWindowFrame", *w);
  // The column layout and the sort are saved while the table is still connected. After that both
  // tables lose their delegate and data source, so they ask the controllers for nothing more.
  if (pf::TableView* table = m_recordListTableView.get()) {
    SaveTableColumns("ConfigureCategoriesColumns", *table, &m_recordSort);
    table->setDelegate(nullptr);
    table->setDataSource(nullptr);
  }
  if (pf::OutlineView* categories = m_categoriesTableView.get()) {
    categories->setDelegate(nullptr);
    categories->setOutlineDataSource(nullptr);
  }
  // The record list's hold on this controller ends with the window.
  if (OZCategoriesRecordListTableViewController* records =
          m_categoriesRecordListTableViewController.get())
    records->m_pController = nullptr;
}

std::shared_ptr<CEmbeddedLibraryRecordSet>
ConfigureBibliographyCategoriesDlgController::GetSelectedRecordSet() {
  pf::TableView* table = m_recordListTableView.get();
  if (!m_pData || !table) return nullptr;
  // The result is a new set with the ids of the selected rows. No selection gives an empty set,
  // while null means that the table or the data is missing.
  auto set = m_pData->Database().NewRecordSet();
  for (long row : table->selectedRowIndexes())
    set->AddRecord(m_pData->GetCachedRow(static_cast<int>(row)).id);
  return set;
}

std::shared_ptr<CEmbeddedLibraryRecordSet>
ConfigureBibliographyCategoriesDlgController::GetCategoryRecordSet() {
  OZCategoriesTableViewController* c = m_categoriesTableViewController.get();
  return c ? c->GetSelectedRecordSet() : nullptr;
}

void ConfigureBibliographyCategoriesDlgController::RefreshCategoriesList() {
  if (OZCategoriesTableViewController* c = m_categoriesTableViewController.get()) c->refreshList();
  std::shared_ptr<CEmbeddedLibraryRecordSet> category = GetCategoryRecordSet();
  // After a search the displayed set is not the category's own, so the whole category is put back.
  // If it is the same set, nothing is reloaded here and RefreshRecordList has to do it.
  if (m_pData && category != m_pData->GetDisplayedRecordSet())
    m_pData->OnChangeRecordList(category);
}

void ConfigureBibliographyCategoriesDlgController::RefreshRecordList(bool reset) {
  pf::OutlineView* categories = m_categoriesTableView.get();
  // Row 1 is group 0, whose references the category edits leave alone, so its list needs no
  // reload.
  if (categories && categories->numberOfSelectedRows() > 0 &&
      *categories->selectedRowIndexes().begin() == 1)
    return;
  pf::TableView* table = m_recordListTableView.get();
  if (!table || !m_pData) return;
  const long remembered =
      table->numberOfSelectedRows() > 0 ? *table->selectedRowIndexes().begin() : -1;
  // Cleared before the reload, or the table would be filled with rows cached before the edit.
  m_pData->ClearCachedRows();
  table->reloadData();
  if (table->numberOfRows() > 0) {
    // A remembered row beyond the end, or none at all, becomes the last row: when row 4 of 5
    // records has been moved away, 4 remain and row 3 is selected.
    long row = reset ? 0 : remembered;
    if (row < 0 || row >= table->numberOfRows()) row = table->numberOfRows() - 1;
    table->selectRowIndexes_byExtendingSelection({row}, false);
  }
  updateDialogControls();
  updateRecordCount(table->numberOfRows());
  updateCueBannerStatus(nullptr);
}

void ConfigureBibliographyCategoriesDlgController::OnSearch(pf::Object*) {
  pf::SearchField* field = m_querySearchField.get();
  if (!field || !m_pData) return;
  const pf::String text = field->stringValue();
  // An empty field ends the search and brings the whole category back.
  if (!text.empty()) {
    m_pData->OnSearch(pf::utf16ToWideReplacing(text.units()));
    // This has to follow OnSearch, because displaying the result ends with a call that hides the
    // banner.
    updateCueBannerStatus(&text);
  } else {
    m_pData->OnClearSearch();
  }
  pf::Window* w = window();
  // With hits the focus is already in the record list and stays there; otherwise it goes to the
  // search field for the next attempt.
  if (w && w->firstResponder() != m_recordListTableView.get()) SetResponderToSearchField();
}

// Sorts by the first descriptor alone. Without descriptors, or when the key matches no column, the
// set keeps its order.
void ConfigureBibliographyCategoriesDlgController::SortRecordList(WT::IRecordSet& set) {
  pf::TableView* table = m_recordListTableView.get();
  if (!table || m_recordSort.descriptors().empty()) return;
  const SortDescriptor& first = m_recordSort.descriptors().front();
  const long column = TableSort::columnWithIdentifier(*table, first.key);
  if (column >= 0) set.Sort(static_cast<std::int32_t>(column), first.ascending);
}

// The cache is cleared and the set sorted before the table reloads, so the rows it reads are in
// the new order. updateDialogControls is called directly as well, because an empty set has no row
// to select and the former preview must still go.
void ConfigureBibliographyCategoriesDlgController::DisplayRecordSet(WT::IRecordSet* set) {
  if (!m_pData) return;
  m_pData->ClearCachedRows();
  if (set) SortRecordList(*set);
  pf::TableView* table = m_recordListTableView.get();
  if (table) {
    table->reloadData();
    if (table->numberOfRows() > 0) {
      table->scrollRowToVisible(0);
      table->selectRowIndexes_byExtendingSelection({0}, false);
    }
  }
  updateDialogControls();
  updateRecordCount(table ? table->numberOfRows() : 0);
  updateCueBannerStatus(nullptr);
}

void ConfigureBibliographyCategoriesDlgController::SetResponderToCategoriesList() {
  if (pf::Window* w = window()) (void)w->makeFirstResponder(m_categoriesTableView.get());
}

void ConfigureBibliographyCategoriesDlgController::SetResponderToRecordList() {
  if (pf::Window* w = window()) (void)w->makeFirstResponder(m_recordListTableView.get());
}

void ConfigureBibliographyCategoriesDlgController::SetResponderToSearchField() {
  if (pf::Window* w = window()) (void)w->makeFirstResponder(m_querySearchField.get());
}

// A text means that a search was just made, and the banner appears if it left the table empty.
// Null, which the display and refresh methods pass, hides it.
void ConfigureBibliographyCategoriesDlgController::updateCueBannerStatus(const pf::String* text) {
  pf::TextField* cue = m_cueBannerTextField.get();
  pf::TableView* table = m_recordListTableView.get();
  if (!cue) return;
  if (text && table && table->numberOfRows() == 0) {
    cue->setStringValue(FillPercent(ToNSString(WT::LoadCommandString(kMsgNoCategoryMatches)),
                                    text->units(), u"%@"));
    cue->setHidden(false);
  } else {
    cue->setStringValue(pf::String());
    cue->setHidden(true);
  }
}

void ConfigureBibliographyCategoriesDlgController::updateDialogControls() {
  pf::TableView* table = m_recordListTableView.get();
  if (table) table->setNeedsDisplay(true);
  // The field needs a selected category, since OnSearch looks through that category's set and does
  // nothing without one.
  if (pf::SearchField* search = m_querySearchField.get())
    search->setEnabled(GetCategoryRecordSet() != nullptr);
  pf::TextView* preview = m_previewTextView.get();
  // Emptied before the selection is examined, so that no selected row, or several, leaves the
  // preview blank.
  if (preview) {
    preview->setEditable(false);
    preview->setString(pf::String());
  }
  const pf::String format = NSLoadString("SearchWindowDatabaseFormat", "Library: %@");
  pf::TextField* library = m_libraryTextField.get();
  if (!table || table->numberOfSelectedRows() != 1 || !m_pData) {
    if (library) library->setStringValue(FillPercent(format, {}, u"%@"));
    return;
  }
  // Copied, because GetCachedRow returns a reference into the cache and the id is still needed for
  // the calls below.
  const WT::RecordSetRow row =
      m_pData->GetCachedRow(static_cast<int>(*table->selectedRowIndexes().begin()));
  const CString name = m_pData->GetLibraryName(row.id);
  if (!name.IsEmpty() && library)
    library->setStringValue(FillPercent(format, ToNSString(name).units(), u"%@"));
  std::vector<CStyledString> lines;
  m_pData->GetPreview(row.id, lines);
  if (preview)
    preview->textStorage().setAttributedString(
        *OZReferencePreviewFormatter::formattedPreview(lines));
}

void ConfigureBibliographyCategoriesDlgController::updateRecordCount(long count) {
  pf::TextField* label = m_recordCountTextField.get();
  if (!label) return;
  // A count of 1 takes the singular text, while 0 and 2 take the plural; the number replaces %d.
  const pf::String format =
      count == 1 ? NSLoadString("SearchWindowItemCountFormatSingular", "%d Reference")
                 : NSLoadString("SearchWindowItemCountFormatPural", "%d References");
  label->setStringValue(
      FillPercent(format, pf::utf8ToUtf16Replacing(std::to_string(count)), u"%d"));
}

bool ConfigureBibliographyCategoriesDlgController::splitView_shouldAdjustSizeOfSubview(
    pf::SplitView& split, pf::View& view) {
  // The categories keep their width: the record side grows and shrinks with the window.
  return split.subviews().empty() || &view != split.subviews().front().get();
}

std::optional<bool> ConfigureBibliographyCategoriesDlgController::shouldAdjustSizeOfSubview(
    pf::SplitView& split, pf::View& view) {
  return splitView_shouldAdjustSizeOfSubview(split, view);
}

const pf::MethodTable& ConfigureBibliographyCategoriesDlgController::methods() const {
  static const auto table =
      pf::MethodTable::of<ConfigureBibliographyCategoriesDlgController>(
          ModalDialogController::classMethods())
          .action("OnSearch:", &ConfigureBibliographyCategoriesDlgController::OnSearch);
  return table;
}

// The end of an edit arrives here, whether through Return or because the focus was taken away, and
// the typed name is stored from here. A sender that is no text field becomes null, which
// categoryNameDidChange ignores.
void OZCategoriesTableViewController::controlTextDidEndEditing(const pf::Notification& n) {
  categoryNameDidChange(dynamic_cast<pf::TextField*>(n.object().objectValue().get()));
}

void RegisterCategoriesNibs(pf::NibRegistry& nibs) {
  // The same name is passed to the base class by the controller's constructor; the two have to
  // match for the window to be found.
  nibs.add("BibliographyCategoriesConfigureDlg", [](pf::NibContext& nib) {
    auto& owner = nib.owner<ConfigureBibliographyCategoriesDlgController>();
    constexpr double kWidth = 900, kHeight = 600, kLeft = 280;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("%s Configure Categories"));
    // Of the height of 600, 56 lie below the split view for the foot and 16 above it, which leaves
    // 528. In width the right pane gets 900 - 40 - 280 - 1 = 579, the 1 being the gap after the
    // left pane.
    const double paneHeight = kHeight - 72;
    auto split = nib.make<pf::SplitView>(pf::Rect(20, 56, kWidth - 40, paneHeight), true);
    split->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    split->setDelegate(&owner);
    b.content().addSubview(split);
    auto left = nib.make<pf::View>(pf::Rect(0, 0, kLeft, paneHeight));
    auto right = nib.make<pf::View>(pf::Rect(kLeft + 1, 0, kWidth - 40 - kLeft - 1, paneHeight));
    right->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    split->addSubviews({left, right});

    // One controller is the list's data source and delegate, the name field's delegate and the
    // target of the buttons and the menu. CategoryNameField depends on this, as it finds the
    // controller by casting its delegate.
    auto lists = nib.make<OZCategoriesTableViewController>();
    DialogBuilder l = b.in(*left);
    auto categories =
        l.table<CategoriesOutlineView>(pf::Rect(0, 66, kLeft, paneHeight - 66), "categories",
                                       {{"0", NSLoadString("Categories"), kLeft - 4}}, false);
    categories->setRowHeight(20);
    categories->setOutlineDataSource(lists.get());
    categories->setDelegate(lists.get());
    auto name = nib.make<CategoryNameField>(pf::Rect(70, 36, kLeft - 70, 24));
    name->setIdentifier("categoryName");
    name->setDelegate(lists.get());
    name->setAutoresizingMask(pf::View::MaxYMargin);
    left->addSubview(name);
    l.resizing(pf::View::MaxYMargin).label(pf::Rect(0, 38, 66, 20), NSLoadString("Heading:"));
    DialogBuilder buttons = l.resizing(pf::View::MaxYMargin);
    auto add = buttons.button(pf::Rect(0, 4, 32, 26), pf::String(u"+"), nullptr, 0, nullptr,
                              "addCategory");
    auto remove = buttons.button(pf::Rect(36, 4, 32, 26), pf::String(u"\u2212"), nullptr, 0,
                                 nullptr, "deleteCategory");
    // These actions are methods of the list controller and not of the window's owner, so the
    // target is set by hand.
    for (auto [button, action] :
         {std::pair{add.get(), "OnAddCategory:"}, std::pair{remove.get(), "OnDeleteCategory:"}}) {
      button->setTarget(lists.get());
      button->setAction(pf::Selector(action));
    }
    auto menu = pf::make<pf::Menu>();
    for (auto [title, action] : {std::pair{"Add Category", "OnAddCategory:"},
                                 std::pair{"Rename Category", "OnRenameCategory:"},
                                 std::pair{"Delete Category", "OnDeleteCategory:"},
                                 std::pair{"Title Style", "OnStyleTitle:"},
                                 std::pair{"Category Heading Style", "OnStyleCategory:"},
                                 std::pair{"Edit Styles\u2026", "OnEditStyles:"}})
      menu->addItemWithTitle(NSLoadString(title), pf::Selector(action))->setTarget(lists.get());
    categories->rowMenu = menu;
    categories->setTarget(lists.get());
    categories->setDoubleAction(pf::Selector("doubleClick:"));

    const double width = right->frame().width();
    DialogBuilder r = b.in(*right);
    // From the bottom up the pane holds the preview from 0 to 202, the count and library texts
    // from 210 to 230, the records from 236 to 492 and the search field from 500 to 524. A change
    // to one height means moving its neighbours.
    auto search = r.searchField(pf::Rect(8, paneHeight - 28, width - 8, 24), "search", "OnSearch:");
    auto records = nib.make<OZCategoriesRecordListTableViewController>();
    auto table = r.table<pf::TableView>(pf::Rect(8, 236, width - 8, paneHeight - 272), "records",
                                        {{"0", NSLoadString("Author"), 130},
                                         {"1", NSLoadString("Year"), 50},
                                         {"2", NSLoadString("Title"), 210},
                                         {"3", NSLoadString("Type"), 90},
                                         {"4", NSLoadString("Category"), 100}});
    // Lies over the records table and starts hidden, until updateCueBannerStatus has a search
    // without hits to report.
    auto cue = r.label(pf::Rect(30, 380, width - 60, 22), pf::String(), "cue");
    cue->setHidden(true);
    auto count =
        r.resizing(pf::View::MaxYMargin).label(pf::Rect(8, 210, 200, 20), pf::String(), "count");
    auto library = r.resizing(pf::View::MaxYMargin)
                       .label(pf::Rect(210, 210, width - 210, 20), pf::String(), "library");
    auto preview = r.resizing(pf::View::WidthSizable | pf::View::MaxYMargin)
                       .textView(pf::Rect(8, 0, width - 8, 202), "preview", false);
    b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
            {NSLoadString("OK"), "OnOK:", kDialogOK, u"\r", "ok"}},
           true);
    b.window().setDefaultResponse(kDialogOK);
    // The outlets are weak and do not keep the views alive, so code that reads one has to expect
    // null. The categories view goes to both controllers, since each works on it. The list's
    // m_pData is not set here but later, in InitCategoriesListView.
    nib.connect(
        [&owner, b, categories, lists, name, search, records, table, cue, count, library, preview] {
          owner.setWindow(b.windowRef());
          owner.m_categoriesTableView = pf::Weak<pf::OutlineView>(categories.get());
          owner.m_categoriesTableViewController =
              pf::Weak<OZCategoriesTableViewController>(lists.get());
          lists->m_categoriesTableView = pf::Weak<pf::OutlineView>(categories.get());
          lists->m_nameField = pf::Weak<pf::TextField>(name.get());
          owner.m_querySearchField = pf::Weak<pf::SearchField>(search.get());
          owner.m_recordListTableView = pf::Weak<pf::TableView>(table.get());
          owner.m_categoriesRecordListTableViewController =
              pf::Weak<OZCategoriesRecordListTableViewController>(records.get());
          owner.m_cueBannerTextField = pf::Weak<pf::TextField>(cue.get());
          owner.m_recordCountTextField = pf::Weak<pf::TextField>(count.get());
          owner.m_libraryTextField = pf::Weak<pf::TextField>(library.get());
          owner.m_previewTextView = pf::Weak<pf::TextView>(preview.get());
        });
    return true;
  });
}

}  // namespace CocoaDialogs
