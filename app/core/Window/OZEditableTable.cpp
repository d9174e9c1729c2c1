/*
 * Edits a grid whose cells live in the data source as one string array per column. A click or
 * Return leads to editColumn_row_withEvent_select, which commits the cell being edited before the
 * base class opens the next; the cell's editor then reports its end through the notification
 * overload of textDidEndEditing, which hands over to the other one. Cut, clear and paste change
 * the arrays directly, behind the table's back, so they finish with reloadData.
 */
#include "app/core/Window/OZEditableTable.h"

#include <algorithm>

#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

// The first column alone gives the row count, so the columns have to be kept equally long.
long OZEditableTableDataSource::numberOfRowsInTableView(pf::TableView&) {
  auto& data = tableViewData();
  return data.empty() ? 0 : long(data.front().size());
}

// A column is found by identity, and its position in tableColumns() is its index in the data. A
// column or row outside the arrays gives an empty value.
pf::Value OZEditableTableDataSource::tableView_objectValueForTableColumn_row(
    pf::TableView& table, pf::TableColumn& column, long row) {
  auto& data = tableViewData();
  const auto& cols = table.tableColumns();
  for (std::size_t i = 0; i < cols.size() && i < data.size(); ++i)
    if (cols[i].get() == &column && row >= 0 && std::size_t(row) < data[i].size())
      return pf::Value(data[i][std::size_t(row)].displayUtf8());
  return {};
}

void OZEditableTableDataSource::tableView_setObjectValue_forTableColumn_row(pf::TableView& table,
                                                                            const pf::Value& value,
                                                                            pf::TableColumn& column,
                                                                            long row) {
  auto& data = tableViewData();
  const auto& cols = table.tableColumns();
  for (std::size_t i = 0; i < cols.size() && i < data.size(); ++i)
    if (cols[i].get() == &column && row >= 0 && std::size_t(row) < data[i].size())
      data[i][std::size_t(row)] = pf::String::literal(value.stringValue());
}

namespace {

// Returns one piece more than there are separators, so text ending in a separator gives an empty
// last piece: "a\n" becomes "a" and "". Empty text gives one empty string.
std::vector<pf::String> splitUnits(const pf::String& text, char16_t sep) {
  std::vector<pf::String> out;
  std::u16string_view rest(text.units());
  while (true) {
    std::size_t end = rest.find(sep);
    if (end == std::u16string_view::npos) {
      out.emplace_back(rest);
      return out;
    }
    out.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

OZEditableTable::OZEditableTable(pf::Rect frame)
    : pf::TableView(frame), m_typing(pf::make<pf::UndoManager>()) {}

pf::Ref<pf::TextView> OZEditableTable::makeCellEditor(const pf::Rect& frame) {
  pf::Ref<pf::TextView> editor;
  if (pf::Window* w = window()) {
    // A field being typed into keeps its text before the editor is lent to the cell.
    (void)w->makeFirstResponder(this);
    if (pf::TextView* lent = w->fieldEditor_forObject(true, this))
      editor = pf::Ref<pf::TextView>(lent);
  }
  if (!editor) editor = pf::TableView::makeCellEditor(frame);
  editor->setFrame(frame);
  editor->setFieldEditor(true);
  editor->setEditable(true);
  editor->setAllowsUndo(true);
  editor->setDelegate(this);
  // One undo manager serves the cells in turn, so it is emptied here; otherwise undo could replay
  // typing from the cell edited before.
  m_typing->removeAllActions();
  return editor;
}

void OZEditableTable::textDidEndEditing(const pf::Notification& n) {
  pf::TextView* editor = currentEditor();
  // Ends of editing reported by a text view other than the current cell editor are ignored.
  if (!editor || n.object().objectValue().get() != editor) return;
  textDidEndEditing(n.userInfo());
}

pf::UndoManager* OZEditableTable::undoManagerForTextView(pf::TextView& textView) {
  return &textView == currentEditor() ? m_typing.get() : nullptr;
}

void OZEditableTable::commitEditing() {
  // The empty value carries no movement, so the text is stored without opening the next cell.
  if (currentEditor()) textDidEndEditing(pf::Value());
}

// Null both without a data source and with one of another kind; the editing commands then leave
// the data alone.
OZEditableTableDataSource* OZEditableTable::customDataSource() const {
  return dynamic_cast<OZEditableTableDataSource*>(dataSource());
}

OZPasteboardSeam& OZEditableTable::pasteboard() const {
  return m_pasteboard ? *m_pasteboard : *OZPasteboardSeam::general();
}

// A plain press does nothing, as editing starts on release; with Shift or Command the base class
// handles the press.
void OZEditableTable::mouseDown(const pf::Event& e) {
  if (e.modifierFlags & (pf::ShiftKeyMask | pf::CommandKeyMask)) pf::TableView::mouseDown(e);
}

void OZEditableTable::mouseUp(const pf::Event& e) {
  if (e.modifierFlags & pf::CommandKeyMask) {
    pf::TableView::mouseDown(e);
    return;
  }
  pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  editColumn_row_withEvent_select(columnAtPoint(p), rowAtPoint(p), &e, true);
}

void OZEditableTable::editColumn_row_withEvent_select(long column, long row, const pf::Event* event,
                                                      bool select) {
  // A click outside the cells returns before the commit below, so it leaves the current editing
  // open.
  if (row < 0 || column < 0) return;
  // Another cell's editing ends with what was typed, not dropped.
  commitEditing();
  selectRowIndexes_byExtendingSelection({row}, false);
  pf::TableView::editColumn_row_withEvent_select(column, row, event, select);
}

void OZEditableTable::textDidEndEditing(const pf::Value& userInfo) {
  const pf::Value* movement = userInfo.find(pf::TextField::TextMovementKey);
  if (!movement || movement->integerValue() != pf::TextField::ReturnTextMovement) {
    pf::TableView::textDidEndEditing(userInfo);
    return;
  }
  // Row and Shift state are read before the base class ends the editing, after which the edited
  // row is no longer known.
  std::int32_t column = leftMostColumn();
  long row = editedRow();
  const pf::Event* current =
      pf::Application::sharedIfAny() ? pf::Application::shared().currentEvent() : nullptr;
  bool shift = current && (current->modifierFlags & pf::ShiftKeyMask);
  pf::TableView::textDidEndEditing(userInfo);
  // With five rows, Return in row 2 goes to row 3 and in row 4 wraps to row 0, while Shift-Return
  // in row 2 stays there.
  long next = shift ? row : row + 1;
  if (next >= numberOfRows()) next = 0;
  editColumn_row_withEvent_select(column, next, nullptr, true);
}

// Goes by drawn position, not index: with columns at x = 100 and x = 0 in a table 200 wide, the
// answer is 1. Columns starting at or beyond the right edge don't count, and -1 means none was
// found.
std::int32_t OZEditableTable::leftMostColumn() const {
  double minimum = bounds().width();
  std::int32_t answer = -1;
  for (long i = 0; i < numberOfColumns(); ++i) {
    if (double x = rectOfColumn(i).minX(); x < minimum) {
      minimum = x;
      answer = std::int32_t(i);
    }
  }
  return answer;
}

// A copy, because removeSelectedRows deselects rows while it walks the list.
std::vector<long> OZEditableTable::selectedRows() const {
  return std::vector<long>(selectedRowIndexes().begin(), selectedRowIndexes().end());
}

void OZEditableTable::removeSelectedRows() {
  OZEditableTableDataSource* ds = customDataSource();
  if (!ds) return;
  auto& data = ds->tableViewData();
  std::vector<long> rows = selectedRows();
  // Goes from the last row to the first so that the remaining indexes stay valid. With rows 1 and
  // 3 selected, erasing 1 first would move row 3 to 2.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    for (long c = 0; c < numberOfColumns() && std::size_t(c) < data.size(); ++c) {
      auto& column = data[std::size_t(c)];
      if (std::size_t(*it) < column.size()) column.erase(column.begin() + *it);
    }
    deselectRow(*it);
  }
}

void OZEditableTable::copy(pf::Object*) {
  OZEditableTableDataSource* ds = customDataSource();
  if (!ds) return;
  pf::String text;
  for (long row : selectedRows()) {
    bool first = true;
    for (auto& column : tableColumns()) {
      if (!first) text.append(pf::String(u"\t"));
      first = false;
      pf::Value v = ds->tableView_objectValueForTableColumn_row(*this, *column, row);
      // A cell holding neither a string nor an attributed string adds no text, but its tab is
      // still written, so the cells after it keep their columns.
      if (const std::string* s = v.ifString())
        text.append(pf::String::literal(*s));
      else if (pf::Ref<pf::AttributedString> marked = v.objectAs<pf::AttributedString>())
        text.append(marked->string());
    }
    text.append(pf::String(u"\n"));
  }
  // The reference type as 8 little-endian bytes; readers take the first four.
  std::int64_t type = ds->referenceType().value_or(0);
  // Type 258 (0x102) gives the bytes 2, 1 and six zeros. A negative type is sign-extended, so its
  // first four bytes still hold the 32-bit value.
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i)
    bytes[std::size_t(i)] = char((std::uint64_t(type) >> (8 * i)) & 0xFF);
  // Paste needs both entries: the first shows that the rows come from the same kind of grid, the
  // second holds the cells.
  pasteboard().write(
      {{ds->dataSourceClassName(), bytes}, {OZPasteboardSeam::kPlainTextType, text.displayUtf8()}});
}

void OZEditableTable::cut(pf::Object* sender) {
  // The copy comes first because the removal erases the cells and the selection it reads.
  copy(sender);
  removeSelectedRows();
  reloadData();
}

// Empties the cells but keeps the rows, unlike cut.
void OZEditableTable::delete_(pf::Object*) {
  OZEditableTableDataSource* ds = customDataSource();
  if (!ds) return;
  auto& data = ds->tableViewData();
  std::vector<long> rows = selectedRows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    for (auto& column : data)
      if (std::size_t(*it) < column.size()) column[std::size_t(*it)] = pf::String();
  reloadData();
}

bool OZEditableTable::shouldHandlePaste() const {
  OZEditableTableDataSource* ds = customDataSource();
  return ds && pasteboard().read(ds->dataSourceClassName()).has_value();
}

void OZEditableTable::pasteAsPlainText(pf::Object*) {
  OZEditableTableDataSource* ds = customDataSource();
  if (!ds) return;
  std::optional<std::string> item = pasteboard().read(ds->dataSourceClassName());
  if (!item) return;
  bool translate = false;
  std::int32_t sourceType = 0, localType = 0;
  if (ds->referenceType()) {
    std::uint32_t raw = 0;  // the first four of the eight little-endian bytes
    for (std::size_t i = 0; i < 4 && i < item->size(); ++i)
      raw |= std::uint32_t(static_cast<unsigned char>((*item)[i])) << (8 * i);
    sourceType = static_cast<std::int32_t>(raw);
    localType = _localRefType();
    translate = true;
  }
  std::optional<std::string> plain = pasteboard().read(OZPasteboardSeam::kPlainTextType);
  pf::String text = plain ? pf::String::literal(*plain) : pf::String();
  long anchor = selectedRow() >= 0 ? selectedRow() : editedRow();
  // Lines go in at the anchor row when column 0 is being edited, otherwise below it. With anchor
  // 2, two lines land in rows 2 and 3 or in rows 3 and 4.
  long base = anchor + ((editedColumn() != 0) ? 1 : 0);
  auto& data = ds->tableViewData();
  std::vector<pf::String> lines = splitUnits(text, u'\n');
  bool allTaken = true;
  // The piece after the last newline is skipped, as copy ends each row with one.
  for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
    std::vector<pf::String> cells = splitUnits(lines[line], u'\t');
    // A line must have exactly one cell per data column. The first that doesn't ends the paste;
    // lines already inserted stay, and the selected rows are not removed.
    if (cells.size() != data.size()) {
      allTaken = false;
      break;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // The first column is taken over as it is; only the others hold text to translate.
      pf::String cell = translate && i != 0 ? _transformData_copyRefType_localRefType(
                                                  cells[i], sourceType, localType)
                                            : cells[i];
      auto& column = data[i];
      // The clamp turns a position past the end into an append: a column of 3 cells with base 5
      // takes the cell at 3.
      std::size_t at = std::size_t(std::clamp<long>(base + long(line), 0, long(column.size())));
      column.insert(column.begin() + long(at), cell);
    }
  }
  if (allTaken && (editedRow() < 0 || _is_row_empty(anchor))) {
    // The editing ends before rows are removed, so that no editor stays open over a row that is
    // gone.
    if (editedRow() >= 0) abortEditing();
    noteNumberOfRowsChanged();
    removeSelectedRows();
  }
  reloadData();
}

// Cells missing from a short column count as empty; a negative row or a missing data source gives
// false.
bool OZEditableTable::_is_row_empty(long row) const {
  OZEditableTableDataSource* ds = customDataSource();
  if (!ds || row < 0) return false;
  for (auto& column : ds->tableViewData())
    if (std::size_t(row) < column.size() && !column[std::size_t(row)].empty()) return false;
  return true;
}

std::int32_t OZEditableTable::_localRefType() const {
  OZEditableTableDataSource* ds = customDataSource();
  if (!ds || !ds->referenceType()) return 0;
  // Without a resolver the global type serves as the local one.
  return m_localType ? m_localType(*ds->referenceType()) : *ds->referenceType();
}

pf::String OZEditableTable::_transformData_copyRefType_localRefType(const pf::String& text,
                                                                    std::int32_t sourceType,
                                                                    std::int32_t localType) const {
  return m_translator ? m_translator(text, sourceType, localType) : text;
}

// Actions not named here are disabled, and paste needs rows of the same kind on the pasteboard.
bool OZEditableTable::validateMenuItem(pf::MenuItem& item) {
  const pf::Selector a = item.action();
  if (a == pf::Selector("cut:") || a == pf::Selector("delete:") || a == pf::Selector("copy:") ||
      a == pf::Selector("selectAll:"))
    return selectedRow() >= 0;
  if (a == pf::Selector("pasteAsPlainText:")) return shouldHandlePaste();
  return false;
}

const pf::MethodTable& OZEditableTable::methods() const {
  // Builds on Object's table rather than TableView's, so selectAll: is listed here too, through
  // selectAll_.
  static const auto t = pf::MethodTable::of<OZEditableTable>(pf::Object::classMethods())
                            .action("cut:", &OZEditableTable::cut)
                            .action("copy:", &OZEditableTable::copy)
                            .action("delete:", &OZEditableTable::delete_)
                            .action("pasteAsPlainText:", &OZEditableTable::pasteAsPlainText)
                            .action("selectAll:", &OZEditableTable::selectAll_)
                            .method("validateMenuItem:", &OZEditableTable::validateMenuItem);
  return t;
}
