/*
 * Shows rows supplied by a data source and handles their geometry, selection, in-place editing,
 * dragging, dropping and tool tips. noteNumberOfRowsChanged() caches the row count and, for
 * variable heights, the row tops; hit testing and drawing rectangles rest on those caches, so it
 * must run after the data changes. Mouse and keyboard input ends in setSelection(), which stores
 * the selection and posts the change. A press, drag and release share dragRow_ and
 * selectOnRelease_, while a drop shares dropRow_ and dropOperation_ between its validation and
 * acceptance.
 */
#include "pf/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "pf/NotificationCenter.h"
#include "pf/ui/DropDispatch.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace pf {

TableView::TableView(Rect frame) : Control(frame) {}

TableView::~TableView() = default;

void TableView::setDataSource(Object* ds) {
  dataSource_ = Weak<Object>(ds);
}

TableViewDataSource* TableView::source() const {
  // Gives null when no data source is set, when it has gone, or when the object does not implement
  // the interface; callers test for that.
  return dynamic_cast<TableViewDataSource*>(dataSource_.get());
}

void TableView::addTableColumn(const Ref<TableColumn>& column) {
  if (column) columns_.push_back(column);
  tile();
}

void TableView::removeTableColumn(TableColumn& column) {
  std::erase_if(columns_, [&](const Ref<TableColumn>& c) { return c.get() == &column; });
  tile();
}

// Spacing is added after the last column too, matching rectOfColumn(). Widths 100 and 50 with
// spacing 3 give 156.
double TableView::columnsWidth() const {
  double width = 0;
  for (const Ref<TableColumn>& c : columns_)
    width += c->width() + spacing_.width;
  return width;
}

void TableView::tile() {
  auto* clip = dynamic_cast<ClipView*>(superview());
  // The width is managed here only for a table that has a header and is the document of a clip
  // view; otherwise the frame is left alone.
  if (!clip || clip->documentView() != this || !header_) return;
  const double width = std::max(clip->frame().width(), std::ceil(columnsWidth()));
  if (frame().width() != width) setFrameSize(Size{width, frame().height()});
}

void TableView::resizeWithOldSuperviewSize(Size oldSize) {
  Control::resizeWithOldSuperviewSize(oldSize);
  tile();
}

void TableView::moveColumn(long from, long to) {
  if (from < 0 || to < 0 || from >= numberOfColumns() || to >= numberOfColumns()) return;
  auto c = columns_[std::size_t(from)];
  // The target index counts positions after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, c);
}

void TableView::setHeaderView(const Ref<TableHeaderView>& header) {
  if (header_ == header) return;
  if (header_) header_->removeFromSuperview();
  header_ = header;
  if (header_) header_->setTableView(this);
  tile();
  // The enclosing scroll view has to lay itself out again for the new or missing header.
  if (auto* clip = dynamic_cast<ClipView*>(superview()))
    if (auto* scroll = dynamic_cast<ScrollView*>(clip->superview())) scroll->tile();
}

void TableView::setIndicatorImage_inTableColumn(const std::string& name, TableColumn& column) {
  if (column.indicator_ == name) return;
  column.indicator_ = name;
  if (header_) header_->setNeedsDisplay(true);
}

void TableView::reloadData() {
  noteNumberOfRowsChanged();
  setNeedsDisplay(true);
}

void TableView::noteNumberOfRowsChanged() {
  // Columns may have been sized since the table last was.
  tile();
  TableViewDataSource* ds = source();
  rows_ = ds ? std::max(0L, ds->numberOfRowsInTableView(*this)) : 0;
  std::set<long> kept;
  for (long r : selected_)
    if (r < rows_) kept.insert(r);
  // Selected rows beyond the new count are dropped, and the highest survivor becomes the last
  // selected row. If none were dropped, the selection is untouched and no notification goes out.
  if (kept.size() != selected_.size()) setSelection(kept, kept.empty() ? -1 : *kept.rbegin());
  rowTops_.clear();
  if (hasVariableRowHeights()) {
    // Holds one entry more than there are rows, the extra one being the total height. Heights 20
    // and 30 give 0, 20, 50, so the height of a row is the difference of two neighbours. Negative
    // heights count as zero, which keeps the list sorted for the search in rowAtPoint().
    rowTops_.reserve(std::size_t(rows_) + 1);
    double top = 0;
    for (long r = 0; r < rows_; ++r) {
      rowTops_.push_back(top);
      top += std::max(0.0, heightOfRow(r));
    }
    rowTops_.push_back(top);
  }
  Rect f = frame();
  double h = rowTops_.empty() ? double(rows_) * (rowHeight_ + spacing_.height) : rowTops_.back();
  if (auto* clip = dynamic_cast<ClipView*>(superview()); clip && clip->documentView() == this) {
    // In a scroll view the rows fill the clip view at least, and fewer rows shrink the
    // table (its clip view keeps the scroll position on them).
    h = std::max(h, clip->frame().height());
    if (f.height() != h) setFrameSize(Size{f.width(), h});
  } else if (f.height() < h) {
    setFrameSize(Size{f.width(), h});
  }
}

Rect TableView::rectOfRow(long row) const {
  double step = rowHeight_ + spacing_.height;
  if (!rowTops_.empty() && row >= 0) {
    // Past the last row, rows of the standard height follow.
    if (row < rows_)
      return Rect(0, rowTops_[std::size_t(row)], frame().width(),
                  rowTops_[std::size_t(row) + 1] - rowTops_[std::size_t(row)]);
    return Rect(0, rowTops_.back() + double(row - rows_) * step, frame().width(), step);
  }
  return Rect(0, double(row) * step, frame().width(), step);
}

Rect TableView::rectOfColumn(long column) const {
  double x = 0;
  for (long i = 0; i < column && i < numberOfColumns(); ++i)
    x += columns_[std::size_t(i)]->width() + spacing_.width;
  double w = column < numberOfColumns() ? columns_[std::size_t(column)]->width() : 0;
  // The rectangle takes in the spacing after the column, so neighbouring columns leave no gap for
  // columnAtPoint(). A column past the end gets just the spacing as its width.
  return Rect(x, 0, w + spacing_.width, frame().height());
}

Rect TableView::frameOfCellAtColumn_row(long column, long row) const {
  Rect r = rectOfRow(row), c = rectOfColumn(column);
  return Rect(c.minX(), r.minY(), c.width(), r.height());
}

long TableView::rowAtPoint(Point p) const {
  if (p.y < 0) return -1;
  if (!rowTops_.empty()) {
    // Finds the first top beyond the point; the row is the one before it. With tops 0, 20, 50, y
    // 20 gives row 1, and y 50 gives 2, which is past the two rows and becomes -1. A row of zero
    // height is passed over, because its top equals the next one.
    const auto next = std::upper_bound(rowTops_.begin(), rowTops_.end(), p.y);
    const long row = long(next - rowTops_.begin()) - 1;
    return row < rows_ ? row : -1;
  }
  long row = long(p.y / (rowHeight_ + spacing_.height));
  return row < rows_ ? row : -1;
}

long TableView::columnAtPoint(Point p) const {
  for (long i = 0; i < numberOfColumns(); ++i)
    if (Rect r = rectOfColumn(i); p.x >= r.minX() && p.x < r.maxX()) return i;
  return -1;
}

// Both selected_ and lastSelected_ are set here so that they stay in step: an empty selection has
// -1 as its last row. The last row is updated even when the set is the same, but redrawing and the
// notification happen just for a changed set.
void TableView::setSelection(std::set<long> rows, long last) {
  bool changed = rows != selected_;
  selected_ = std::move(rows);
  lastSelected_ = selected_.empty() ? -1 : last;
  if (changed) {
    setNeedsDisplay(true);
    NotificationCenter::defaultCenter().post(SelectionDidChangeNotification,
                                             Value(Ref<Object>(this)));
  }
}

void TableView::selectRowIndexes_byExtendingSelection(const std::set<long>& rows, bool extend) {
  std::set<long> next = extend ? selected_ : std::set<long>{};
  long last = lastSelected_;
  for (long r : rows) {
    // Rows out of range or refused by shouldSelectRow() are skipped. Without extending, a request
    // whose rows are all refused therefore clears the selection.
    if (r < 0 || r >= rows_ || !shouldSelectRow(r)) continue;
    next.insert(r);
    last = r;
  }
  setSelection(next, last);
}

void TableView::deselectRow(long row) {
  std::set<long> next = selected_;
  next.erase(row);
  // Removing the last selected row passes that role to the highest one left: taking 5 from 2, 5, 9
  // makes it 9. Removing another row leaves it as it was.
  setSelection(next, row == lastSelected_ ? (next.empty() ? -1 : *next.rbegin()) : lastSelected_);
}

void TableView::deselectAll(Object*) {
  setSelection({}, -1);
}

void TableView::selectAll(Object*) {
  std::set<long> all;
  for (long r = 0; r < rows_; ++r)
    all.insert(r);
  setSelection(all, rows_ - 1);
}

void TableView::scrollRowToVisible(long row) {
  if (row < 0 || row >= rows_) return;
  lastScrolled_ = row;
  if (auto* clip = dynamic_cast<ClipView*>(superview())) clip->scrollRectToVisible(rectOfRow(row));
}

void TableView::editColumn_row_withEvent_select(long column, long row, const Event*, bool) {
  if (column < 0 || row < 0 || column >= numberOfColumns() || row >= rows_) return;
  if (editor_) abortEditing();
  Ref<TextView> editor = makeCellEditor(frameOfCellAtColumn_row(column, row));
  // A null editor cancels the edit before any editing state is set.
  if (!editor) return;
  editedRow_ = row;
  editedColumn_ = column;
  editor_ = editor;
  if (TableViewDataSource* ds = source()) {
    Value v =
        ds->tableView_objectValueForTableColumn_row(*this, *columns_[std::size_t(column)], row);
    // Plain and attributed strings fill the editor; with other values its text is not set here.
    if (const std::string* s = v.ifString())
      editor_->setString(String::literal(*s));
    else if (Ref<AttributedString> styled = v.objectAs<AttributedString>())
      editor_->setString(styled->string());
  }
  addSubview(editor_);
  if (Window* w = window()) w->makeFirstResponder(editor_.get());
}

Ref<TextView> TableView::makeCellEditor(const Rect& frame) {
  return make<TextView>(frame);
}

void TableView::textDidEndEditing(const Value&) {
  if (!editor_) return;
  // Row, column and text are copied first because abortEditing() resets them. The bounds are
  // checked again below, since rows or columns may have gone while the editor was open.
  long row = editedRow_, column = editedColumn_;
  String text = editor_->string();
  abortEditing();
  TableViewDataSource* ds = source();
  if (ds && row < rows_ && column < numberOfColumns())
    ds->tableView_setObjectValue_forTableColumn_row(
        *this, Value(text.utf8().value_or(std::string())), *columns_[std::size_t(column)], row);
  setNeedsDisplay(true);
}

// Takes the editor down and clears the edited cell without writing to the data source;
// textDidEndEditing() does the writing after calling this.
void TableView::abortEditing() {
  if (editor_) editor_->removeFromSuperview();
  editor_ = nullptr;
  editedRow_ = editedColumn_ = -1;
}

void TableView::mouseDown(const Event& e) {
  Point p = convertPointFrom(Point{e.x, e.y}, nullptr);
  long row = rowAtPoint(p);
  // Recorded even for a press below the rows, where it is -1. Such a press still moves the
  // keyboard focus but leaves the selection as it is.
  clickedRow_ = row;
  dragRow_ = -1;
  selectOnRelease_ = -1;
  // A press anywhere in the table (on a cell's own view too) gives it the keyboard, unless
  // its in-place editor has it.
  if (Window* w = window()) {
    auto* focused = dynamic_cast<View*>(w->firstResponder());
    if (!focused || (focused != this && !focused->isDescendantOf(*this)))
      (void)w->makeFirstResponder(this);
  }
  if (row < 0) return;
  dragRow_ = row;
  dragFrom_ = p;
  if (e.clickCount == 2 && doubleAction_ &&
      (e.modifierFlags & (CommandKeyMask | ShiftKeyMask)) == 0) {
    // The first click selected the row already; the second acts on it.
    if (!isRowSelected(row)) selectRowIndexes_byExtendingSelection({row}, false);
    (void)sendAction(doubleAction_, target());
    return;
  }
  if (e.modifierFlags & CommandKeyMask) {
    if (isRowSelected(row)) {
      // A row taken out of the selection is not dragged.
      dragRow_ = -1;
      deselectRow(row);
      return;
    }
    selectRowIndexes_byExtendingSelection({row}, true);
  } else if ((e.modifierFlags & ShiftKeyMask) && lastSelected_ >= 0) {
    std::set<long> span;
    // The span runs from the last selected row to the pressed one in either direction: 3 then 6
    // covers 3 to 6. Rows are added in ascending order, so the highest accepted one becomes the
    // last selected row.
    for (long r = std::min(row, lastSelected_); r <= std::max(row, lastSelected_); ++r)
      span.insert(r);
    selectRowIndexes_byExtendingSelection(span, true);
  } else if (isRowSelected(row) && selected_.size() > 1) {
    // Pressing one of several selected rows keeps them selected so they can be dragged together.
    // If no drag follows, mouseUp() narrows the selection to this row.
    selectOnRelease_ = row;
  } else {
    selectRowIndexes_byExtendingSelection({row}, false);
  }
}

void TableView::mouseDragged(const Event& e) {
  TableViewDataSource* ds = source();
  if (dragRow_ < 0 || !ds) return;
  const Point p = convertPointFrom(Point{e.x, e.y}, nullptr);
  // Small movements still count as a click, so the pending press stays in place until the pointer
  // has gone far enough.
  if (std::hypot(p.x - dragFrom_.x, p.y - dragFrom_.y) < kDragDistance) return;
  const long pressed = dragRow_;
  // Clearing the press makes later movements return early, so one press starts at most one drag.
  // Clearing the release row keeps the selection intact after it.
  dragRow_ = -1;
  selectOnRelease_ = -1;
  if (pressed >= rows_) return;
  std::vector<long> rows;
  // A selected row brings the whole selection along, in ascending order; an unselected one is
  // dragged alone.
  if (isRowSelected(pressed))
    rows.assign(selected_.begin(), selected_.end());
  else
    rows.push_back(pressed);
  // Keeps the table alive while the data source runs its own code.
  Ref<TableView> keep(this);
  Ref<Pasteboard> pasteboard = Pasteboard::drag();
  if (!ds->tableView_writeRows_toPasteboard(*this, rows, *pasteboard)) return;
  (void)beginDraggingSession(*this, *pasteboard, e);
}

void TableView::mouseUp(const Event& e) {
  dragRow_ = -1;
  // The row count is checked again because the data may have shrunk since the press.
  if (selectOnRelease_ >= 0 && selectOnRelease_ < rows_)
    selectRowIndexes_byExtendingSelection({selectOnRelease_}, false);
  selectOnRelease_ = -1;
  Control::mouseUp(e);
}

void TableView::draggingSession_endedAtPoint_operation(Point, DragOperation) {
  dragRow_ = -1;
  selectOnRelease_ = -1;
}

void TableView::setDropRow_dropOperation(long row, TableViewDropOperation operation) {
  if (row == dropRow_ && operation == dropOperation_) return;
  dropRow_ = row;
  dropOperation_ = operation;
  notifyChange(*this, Change::NeedsDisplay);
}

DragOperation TableView::draggingEntered(const DraggingInfo& info) {
  TableViewDataSource* ds = source();
  if (!ds) return DragOperation::None;
  const Point p = convertPointFrom(info.location, nullptr);
  // Starts from a drop after the last row, which holds for points below the rows.
  long row = rows_;
  TableViewDropOperation operation = TableViewDropOperation::Above;
  if (p.y < 0) {
    // The upper quarter of a row means above it, the middle half on it, and the part past three
    // quarters above the next row. With rows of 20, y 22 is above row 1, y 30 is on row 1 and y 36
    // is above row 2. Rows without height are excluded because the fraction divides by the height.
    row = 0;
  } else if (const long under = rowAtPoint(p); under >= 0 && rectOfRow(under).height() > 0) {
    row = under;
    const Rect r = rectOfRow(row);
    const double within = (p.y - r.minY()) / r.height();
    if (within > 0.75)
      ++row;
    else if (within >= 0.25)
      operation = TableViewDropOperation::On;
  }
  // The data source may retarget the drop while it validates it.
  const long beforeRow = dropRow_;
  const TableViewDropOperation beforeOperation = dropOperation_;
  // The proposal is stored before the call so that a setDropRow_dropOperation() made by the data
  // source overrides it and is not overwritten afterwards.
  dropRow_ = row;
  dropOperation_ = operation;
  Ref<TableView> keep(this);
  const DragOperation allowed =
      ds->tableView_validateDrop_proposedRow_proposedDropOperation(*this, info, row, operation);
  // A refused drop has no row, and performDragOperation() turns down a negative row.
  if (allowed == DragOperation::None) dropRow_ = -1;
  if (dropRow_ != beforeRow || dropOperation_ != beforeOperation)
    notifyChange(*this, Change::NeedsDisplay);
  return allowed;
}

void TableView::draggingExited(const DraggingInfo&) {
  setDropRow_dropOperation(-1, dropOperation_);
}

bool TableView::performDragOperation(const DraggingInfo& info) {
  TableViewDataSource* ds = source();
  const long row = dropRow_;
  const TableViewDropOperation operation = dropOperation_;
  // The drop mark is cleared before the data source acts, which is why the row and operation were
  // copied above.
  setDropRow_dropOperation(-1, operation);
  if (!ds || row < 0) return false;
  Ref<TableView> keep(this);
  return ds->tableView_acceptDrop_row_dropOperation(*this, info, row, operation);
}

void TableView::keyDown(const Event& e) {
  char16_t c = e.charactersIgnoringModifiers.empty() ? 0 : e.charactersIgnoringModifiers[0];
  long row = -1;
  // The arrows go to the next row that may be selected that way, if any.
  const long step = c == 0xF700 ? -1 : c == 0xF701 ? 1 : 0;
  // Without a selection either arrow starts at the top.
  const long from = lastSelected_ < 0 ? 0 : lastSelected_ + step;
  const long direction = lastSelected_ < 0 ? 1 : step;
  if (step != 0)
    for (long r = from; r >= 0 && r < rows_; r += direction)
      if (shouldSelectRow(r)) {
        // With row 4 last selected, Down tries 5 and, if that is refused, goes on to 6.
        row = r;
        break;
      }
  // An arrow with no selectable row ahead is used up here and the selection stays. In an empty
  // table it goes on to Control.
  if (step != 0 && row < 0 && rows_ > 0) return;
  if (row >= 0 && rows_ > 0) {
    selectRowIndexes_byExtendingSelection({row}, (e.modifierFlags & ShiftKeyMask) != 0);
    scrollRowToVisible(row);
    return;
  }
  Control::keyDown(e);
}

}  // namespace pf

namespace pf {

const std::u16string* TableView::toolTipAtPoint(Point p) const {
  auto* d = dynamic_cast<TableViewToolTipDelegate*>(delegate_.get());
  const long row = d ? rowAtPoint(p) : -1;
  // Without a suitable delegate, or off the rows, the view's own tool tip applies.
  if (row < 0) return View::toolTipAtPoint(p);
  const long column = columnAtPoint(p);
  TableColumn* c =
      column >= 0 && column < numberOfColumns() ? columns_[std::size_t(column)].get() : nullptr;
  Rect rect = c ? frameOfCellAtColumn_row(column, row) : rectOfRow(row);
  // Holds the delegate for the duration of its call.
  Ref<Object> keep(delegate_.get());
  std::optional<String> text = d->tableView_toolTipForCell_rect_tableColumn_row_mouseLocation(
      const_cast<TableView&>(*this), rect, c, row, p);
  if (!text || text->empty()) return nullptr;
  // Stored in the table because the caller receives a pointer to it; the next tool tip replaces
  // the text. An empty answer shows none and does not fall back to the view's own.
  rowToolTip_ = text->units();
  return &rowToolTip_;
}

}  // namespace pf
