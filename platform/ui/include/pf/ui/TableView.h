#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/Color.h"
#include "pf/ui/Control.h"
#include "pf/ui/DraggingDestination.h"
#include "pf/ui/DraggingSource.h"
#include "pf/ui/TextView.h"

namespace pf {

class Pasteboard;
class TableHeaderView;
class TableView;

// One column of a table: an identifier, a width and a header title.
class TableColumn : public Object {
 public:
  explicit TableColumn(std::string identifier = {}, double width = 100)
      : identifier_(std::move(identifier)), width_(width) {}
  const std::string& identifier() const { return identifier_; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  const String& title() const { return title_; }
  void setTitle(const String& t) { title_ = t; }
  // The image its header shows beside the title ("NSAscendingSortIndicator",
  // "NSDescendingSortIndicator"), or empty; set through the table.
  const std::string& indicatorImageName() const { return indicator_; }
  // The cell that draws the column's values (a TextFieldCell or an ImageCell); none: the
  // display draws them its own way.
  Object* dataCell() const { return dataCell_.get(); }
  void setDataCell(const Ref<Object>& cell) { dataCell_ = cell; }

 private:
  friend class TableView;
  std::string identifier_;
  double width_;
  String title_;
  std::string indicator_;
  Ref<Object> dataCell_;
};

// What a table asks its delegate (a pf::Object that implements this) for the help text of
// a row: the text, or nothing for none. rect is the cell's, in the table's coordinates; the
// delegate may narrow it.
class TableViewToolTipDelegate {
 public:
  virtual ~TableViewToolTipDelegate() = default;
  virtual std::optional<String> tableView_toolTipForCell_rect_tableColumn_row_mouseLocation(
      TableView& table, Rect& rect, TableColumn* column, long row, Point mouseLocation) = 0;
};

// What a table asks of its data source. Values are asked on demand only.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfRowsInTableView(TableView& table) = 0;
  virtual Value tableView_objectValueForTableColumn_row(TableView& table, TableColumn& column,
                                                        long row) = 0;
  // The value an edit ended with; nothing by default.
  virtual void tableView_setObjectValue_forTableColumn_row(TableView& table, const Value& value,
                                                           TableColumn& column, long row) {}

  // Drag and drop, none by default. A drag of those rows starts: the pasteboard is
  // written (or promised); whether the drag may start.
  virtual bool tableView_writeRows_toPasteboard(TableView& table, const std::vector<long>& rows,
                                                Pasteboard& pasteboard) {
    return false;
  }
  // A drag over the table proposes a row and whether on it or above it; the answer is the
  // operation allowed (the source may retarget with setDropRow_dropOperation).
  virtual DragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      TableView& table, const DraggingInfo& info, long row, TableViewDropOperation operation) {
    return DragOperation::None;
  }
  // The drop at the row and operation validated last; whether it was taken.
  virtual bool tableView_acceptDrop_row_dropOperation(TableView& table, const DraggingInfo& info,
                                                      long row, TableViewDropOperation operation) {
    return false;
  }
};

// A grid of rows and columns over a data source (held weakly, a pf::Object that implements
// TableViewDataSource). Rows are rowHeight + intercellSpacing.height apart in a flipped
// view; the row count is asked at reloadData and cached. Rows drag out through the data
// source (a press on a row moved a few points) and drops on rows go to it.
class TableView : public Control, public DraggingDestination, public DraggingSource {
 public:
  static constexpr const char* SelectionDidChangeNotification =
      "NSTableViewSelectionDidChangeNotification";

  explicit TableView(Rect frame = {});
  ~TableView() override;

  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return true; }
  // The delegate's help text for the row under the point, when it gives tool tips; else
  // the view's own.
  const std::u16string* toolTipAtPoint(Point p) const override;

  Object* dataSource() const { return dataSource_.get(); }
  void setDataSource(Object* ds);
  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* d) { delegate_ = Weak<Object>(d); }

  void addTableColumn(const Ref<TableColumn>& column);
  void removeTableColumn(TableColumn& column);
  void moveColumn(long from, long to);
  const std::vector<Ref<TableColumn>>& tableColumns() const { return columns_; }
  long numberOfColumns() const { return long(columns_.size()); }
  // The width the columns take side by side, their spacing included.
  double columnsWidth() const;
  // A table with a header, shown in a scroll view, is as wide as its columns and at least as
  // wide as its clip view, so the scroll view reaches every column sideways; a list without
  // one fills its clip view's width.
  void tile();
  void resizeWithOldSuperviewSize(Size oldSize) override;

  // The strip of column titles above the rows, none by default; the scroll view that shows
  // the table puts it above its clip view.
  TableHeaderView* headerView() const { return header_.get(); }
  void setHeaderView(const Ref<TableHeaderView>& header);
  // The sort indicator a column's header shows, by its image name; empty for none.
  void setIndicatorImage_inTableColumn(const std::string& name, TableColumn& column);

  void reloadData();
  void noteNumberOfRowsChanged();
  long numberOfRows() const { return rows_; }
  // What lies behind the rows: none, the standard list background; a clear colour lets the
  // views behind the table show through.
  Color* backgroundColor() const { return backgroundColor_.get(); }
  void setBackgroundColor(Ref<Color> color) { backgroundColor_ = std::move(color); }
  // The fill of a selected row, while the table has the keyboard in the key window or not;
  // none: the system's selection colours.
  virtual Ref<Color> selectionBackgroundColor(bool focused) const { return nullptr; }

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h) { rowHeight_ = h; }
  Size intercellSpacing() const { return spacing_; }
  void setIntercellSpacing(Size spacing) { spacing_ = spacing; }
  // Lines drawn between the cells: none by default, or the mask's (both: 3).
  static constexpr unsigned GridLineSolidVertical = 1;
  static constexpr unsigned GridLineSolidHorizontal = 2;
  unsigned gridStyleMask() const { return gridStyle_; }
  void setGridStyleMask(unsigned mask) { gridStyle_ = mask; }

  Rect rectOfRow(long row) const;
  Rect rectOfColumn(long column) const;
  Rect frameOfCellAtColumn_row(long column, long row) const;
  long rowAtPoint(Point p) const;
  long columnAtPoint(Point p) const;

  // Selection. Programmatic changes post the selection notice on a real change.
  void selectRowIndexes_byExtendingSelection(const std::set<long>& rows, bool extend);
  void deselectRow(long row);
  void deselectAll(Object* sender = nullptr);
  void selectAll(Object* sender = nullptr);
  const std::set<long>& selectedRowIndexes() const { return selected_; }
  long numberOfSelectedRows() const { return long(selected_.size()); }
  // The last row selected or added to the selection, -1 for none.
  long selectedRow() const { return lastSelected_; }
  bool isRowSelected(long row) const { return selected_.count(row) != 0; }

  // Scrolls the enclosing clip view to show the row; the last row asked is kept.
  void scrollRowToVisible(long row);
  long lastScrolledRow() const { return lastScrolled_; }

  // In-place editing: the field editor gets the cell's text; the end of editing stores it
  // through the data source.
  virtual void editColumn_row_withEvent_select(long column, long row, const Event* event,
                                               bool select);
  long editedRow() const { return editedRow_; }
  long editedColumn() const { return editedColumn_; }
  TextView* currentEditor() const { return editor_.get(); }
  // The field editor ended editing; userInfo may hold "NSTextMovement".
  virtual void textDidEndEditing(const Value& userInfo);
  // Ends editing without storing.
  void abortEditing();

  // The action a double click on a row sends to the target (none: a double click only
  // selects); the row of the last click, -1 when it hit no row.
  const Selector& doubleAction() const { return doubleAction_; }
  void setDoubleAction(const Selector& action) { doubleAction_ = action; }
  long clickedRow() const { return clickedRow_; }
  // A subclass's own clicks (a right click opening its row's menu) name the row too.
  void setClickedRow(long row) { clickedRow_ = row; }

  // The standard handling: a click takes the keyboard and selects (Shift extends, Command
  // toggles), arrows move the selection; the second click of a double click on a row sends
  // the double action. A press on a row of a selection of several keeps the selection for a
  // drag: the release without a drag selects that row alone.
  void mouseDown(const Event& e) override;
  void keyDown(const Event& e) override;
  // A press on a row moved kDragDistance points or more starts a drag of the selected rows
  // (of the pressed row alone when it is not selected) on the drag pasteboard.
  void mouseDragged(const Event& e) override;
  void mouseUp(const Event& e) override;
  static constexpr double kDragDistance = 4;

  // --- drops: a drag at a point proposes the row under it (above it near its top or
  // bottom edge, above the row after the last below the rows); the data source decides.
  DragOperation draggingEntered(const DraggingInfo& info) override;
  void draggingExited(const DraggingInfo& info) override;
  bool performDragOperation(const DraggingInfo& info) override;
  // Where a drop would land now (-1 when none is allowed), as the data source may retarget it.
  void setDropRow_dropOperation(long row, TableViewDropOperation operation);
  long dropRow() const { return dropRow_; }
  TableViewDropOperation dropOperation() const { return dropOperation_; }
  // The drag this table started ended.
  void draggingSession_endedAtPoint_operation(Point screenPoint, DragOperation operation) override;

 protected:
  // The in-place editor of a cell at its frame: a new text view by default; a subclass may
  // lend its window's field editor. Null: the cell is not edited.
  virtual Ref<TextView> makeCellEditor(const Rect& frame);
  // Whether a row may be selected, by a click, the arrow keys or the program; every row by
  // default (an outline asks its delegate).
  virtual bool shouldSelectRow(long row) { return true; }
  // Rows of their own heights (an outline's delegate may give them): asked for every row at
  // each count of the rows; without them every row is rowHeight + intercellSpacing.height.
  virtual bool hasVariableRowHeights() const { return false; }
  // A row's height, its spacing below it included.
  virtual double heightOfRow(long row) { return rowHeight_ + spacing_.height; }

 private:
  TableViewDataSource* source() const;
  void setSelection(std::set<long> rows, long last);

  Weak<Object> dataSource_;
  Weak<Object> delegate_;
  mutable std::u16string rowToolTip_;
  Ref<TableHeaderView> header_;
  std::vector<Ref<TableColumn>> columns_;
  long rows_ = 0;
  // The top of each row and the bottom of the last, when rows have heights of their own.
  std::vector<double> rowTops_;
  Ref<Color> backgroundColor_;
  double rowHeight_ = 17;
  Size spacing_{3, 2};
  unsigned gridStyle_ = 0;
  std::set<long> selected_;
  long lastSelected_ = -1;
  long lastScrolled_ = -1;
  long clickedRow_ = -1;
  Selector doubleAction_;
  long editedRow_ = -1;
  long editedColumn_ = -1;
  Ref<TextView> editor_;
  // The row a press may drag and where (table coordinates); -1 when none.
  long dragRow_ = -1;
  Point dragFrom_;
  // The row the release selects alone when no drag started; -1 when none.
  long selectOnRelease_ = -1;
  long dropRow_ = -1;
  TableViewDropOperation dropOperation_ = TableViewDropOperation::On;
};

}  // namespace pf
