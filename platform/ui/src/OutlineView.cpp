/*
 * Shows a tree in a table by flattening it into rows_, one entry with an item and a level for each
 * visible item. Expanding or collapsing edits expanded_ and then calls reloadItems, which rebuilds
 * the rows from the outline data source, drops the cached views and reloads the table. The table's
 * callbacks by row are translated to items through rows_ and passed to the outline's own data
 * source and delegate. Drops are translated both ways between a table row and a parent with a
 * child index.
 */
#include "pf/ui/OutlineView.h"

#include <algorithm>

#include "pf/ui/Button.h"

namespace pf {

OutlineView::OutlineView(Rect frame) : TableView(frame) {
  // The table's data source is this object, which answers by row; the tree comes from the separate
  // outline source.
  setDataSource(this);
}

OutlineViewDataSource* OutlineView::outlineSource() const {
  // Null when the source is gone or does not implement the interface, so callers test the result.
  return dynamic_cast<OutlineViewDataSource*>(outlineSource_.get());
}

OutlineViewDelegate* OutlineView::outlineDelegate() const {
  return dynamic_cast<OutlineViewDelegate*>(delegate());
}

void OutlineView::setOutlineDataSource(Object* ds) {
  outlineSource_ = Weak<Object>(ds);
  reloadItems();
}

// Walks depth first, so an item's visible descendants directly follow it with higher levels. The
// collapse and drop code depends on that order.
void OutlineView::addChildren(Object* parent, long level) {
  OutlineViewDataSource* ds = outlineSource();
  if (!ds) return;
  const long n = ds->outlineView_numberOfChildrenOfItem(*this, parent);
  for (long i = 0; i < n; ++i) {
    Ref<Object> child = ds->outlineView_child_ofItem(*this, i, parent);
    // A null child gets no row, but the index still moves on.
    if (!child) continue;
    rows_.push_back(Row{child, level});
    if (expanded_.count(child.get())) addChildren(child.get(), level + 1);
  }
}

void OutlineView::reloadItems() {
  std::vector<Row> old = std::move(rows_);  // keeps the items alive while the tree is asked
  rows_.clear();
  // A null parent stands for the root, whose children have level 0.
  addChildren(nullptr, 0);
  // expanded_ holds plain pointers, so it is cut down to items that rows_ keeps alive. An item
  // hidden under a collapsed parent is therefore forgotten and comes back collapsed.
  std::set<const Object*> still;
  for (const Row& r : rows_)
    if (expanded_.count(r.item.get())) still.insert(r.item.get());
  expanded_ = std::move(still);
  // Views are made again for what the items show now.
  views_.clear();
  // Comes last, when rows_ already holds the new tree that the table's callbacks read.
  reloadData();
}

bool OutlineView::hasVariableRowHeights() const {
  return outlineDelegate() != nullptr;
}

bool OutlineView::shouldSelectRow(long row) {
  OutlineViewDelegate* d = outlineDelegate();
  Object* item = itemAtRow(row);
  // Without a delegate or an item, selection is allowed.
  return !d || !item || d->outlineView_shouldSelectItem(*this, item);
}

double OutlineView::heightOfRow(long row) {
  OutlineViewDelegate* d = outlineDelegate();
  const double standard = rowHeight() + intercellSpacing().height;
  Object* item = itemAtRow(row);
  if (!d || !item) return standard;
  const double h = d->outlineView_heightOfRowByItem(*this, item);
  // The result includes the spacing between rows: a delegate height of 30 with spacing 2 gives 32.
  // Zero or less means the standard height.
  return h > 0 ? h + intercellSpacing().height : standard;
}

// Views are cached by item and column, and the delegate is asked only on a miss with make set.
View* OutlineView::viewAtColumn_row_makeIfNecessary(long column, long row, bool make) {
  Object* item = itemAtRow(row);
  if (!item || column < 0 || column >= numberOfColumns()) return nullptr;
  TableColumn* col = tableColumns()[std::size_t(column)].get();
  auto found = views_.find(item);
  if (found != views_.end()) {
    auto cell = found->second.cells.find(col);
    if (cell != found->second.cells.end()) return cell->second.get();
  }
  OutlineViewDelegate* d = outlineDelegate();
  if (!make || !d) return nullptr;
  Ref<Object> keep(item);
  Ref<View> made = d->outlineView_viewForTableColumn_item(*this, col, item);
  if (!made) return nullptr;
  made->setFrame(frameOfCellAtColumn_row(column, row));
  // Looked up after the delegate call, which may have changed views_ and made the earlier iterator
  // stale.
  ItemViews& views = views_[item];
  // The entry owns its item, so the address used as key cannot pass to another object while the
  // entry exists.
  views.item = keep;
  views.cells[col] = made;
  return made.get();
}

View* OutlineView::rowViewAtRow_makeIfNecessary(long row, bool make) {
  Object* item = itemAtRow(row);
  if (!item) return nullptr;
  auto found = views_.find(item);
  // The entry may exist for cell views alone, so the row view is tested separately.
  if (found != views_.end() && found->second.row) return found->second.row.get();
  OutlineViewDelegate* d = outlineDelegate();
  if (!make || !d) return nullptr;
  Ref<Object> keep(item);
  Ref<View> made = d->outlineView_rowViewForItem(*this, item);
  if (!made) return nullptr;
  made->setFrame(rectOfRow(row));
  ItemViews& views = views_[item];
  views.item = keep;
  views.row = made;
  return made.get();
}

void OutlineView::forgetViewsOfItem(Object* item) {
  // The next request that may make views asks the delegate again.
  views_.erase(item);
  setNeedsDisplay(true);
}

bool OutlineView::isExpandable(Object* item) {
  OutlineViewDataSource* ds = outlineSource();
  return item && ds && ds->outlineView_isItemExpandable(*this, item);
}

void OutlineView::expandItem_expandChildren(Object* item, bool expandChildren) {
  // The item must be visible, because one under a collapsed parent has no row.
  if (!isExpandable(item) || rowForItem(item) < 0) return;
  Ref<Object> keep(item);
  if (OutlineViewDelegate* d = outlineDelegate()) {
    if (!d->outlineView_shouldExpandItem(*this, item)) return;
    // The delegate hears of the expansion only if the item was not expanded already.
    if (!isItemExpanded(item)) d->outlineViewItemWillExpand(*this, item);
  }
  expanded_.insert(item);
  // Reaches one level down: the children are expanded, the grandchildren appear but stay as they
  // were.
  if (expandChildren) {
    OutlineViewDataSource* ds = outlineSource();
    const long n = ds->outlineView_numberOfChildrenOfItem(*this, item);
    for (long i = 0; i < n; ++i)
      if (Ref<Object> child = ds->outlineView_child_ofItem(*this, i, item);
          isExpandable(child.get()))
        expanded_.insert(child.get());
  }
  reloadItems();
}

void OutlineView::collapseItem_collapseChildren(Object* item, bool collapseChildren) {
  if (!isItemExpanded(item)) return;
  Ref<Object> keep(item);
  if (OutlineViewDelegate* d = outlineDelegate()) d->outlineViewItemWillCollapse(*this, item);
  // Tested again because the delegate may have collapsed the item itself during the call.
  if (!isItemExpanded(item)) return;
  expanded_.erase(item);
  if (collapseChildren) {
    const long row = rowForItem(item);
    const long level = levelForRow(row);
    // The descendants are the rows that follow with a higher level. With levels 1, 2, 3, 2, 1,
    // collapsing the first clears the next three and stops at the last.
    for (long r = row + 1; r < long(rows_.size()) && rows_[size_t(r)].level > level; ++r)
      expanded_.erase(rows_[size_t(r)].item.get());
  }
  reloadItems();
}

Object* OutlineView::itemAtRow(long row) const {
  return row >= 0 && row < long(rows_.size()) ? rows_[size_t(row)].item.get() : nullptr;
}

long OutlineView::rowForItem(Object* item) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].item.get() == item) return long(i);
  return -1;
}

long OutlineView::levelForRow(long row) const {
  return row >= 0 && row < long(rows_.size()) ? rows_[size_t(row)].level : -1;
}

Rect OutlineView::frameOfOutlineCellAtRow(long row) {
  Object* item = itemAtRow(row);
  if (!isExpandable(item)) return Rect();
  const Rect r = rectOfRow(row);
  // The indent grows with the level: with an indentation of 16, level 2 starts at x 32.
  return Rect(indentation_ * double(levelForRow(row)), r.minY(), indentation_, r.height());
}

Ref<View> OutlineView::makeViewWithIdentifier_owner(const std::string& identifier, Object*) {
  auto it = builders_.find(identifier);
  return it == builders_.end() ? nullptr : it->second();
}

void OutlineView::registerViewBuilder(const std::string& identifier,
                                      std::function<Ref<View>()> builder) {
  builders_[identifier] = std::move(builder);
}

void OutlineView::mouseDown(const Event& e) {
  const Point p = convertPointFrom(Point{e.x, e.y}, nullptr);
  const long row = rowAtPoint(p);
  const long column = columnAtPoint(p);
  // Made here if no drawing has made it yet: a press that comes before the next paint (after
  // a reload, or on a busy machine) still meets the cell's control.
  auto* button = row >= 0 && column >= 0
                     ? dynamic_cast<Button*>(viewAtColumn_row_makeIfNecessary(column, row, true))
                     : nullptr;
  // The button is found and held before the table handles the press, since that may reload and
  // clear the cached views.
  Ref<Button> keep(button);
  TableView::mouseDown(e);
  if (button && button->isEnabled()) button->performClick(this);
}

Value OutlineView::tableView_objectValueForTableColumn_row(TableView&, TableColumn&, long row) {
  Object* item = itemAtRow(row);
  // The item itself is the value, whatever the column.
  return item ? Value(Ref<Object>(item)) : Value();
}

// ---- drag and drop by items

Object* OutlineView::parentForRow(long row, long& childIndex) const {
  childIndex = 0;
  const long count = long(rows_.size());
  // The row under the gap sets the level; past the last row it is the top level.
  const long level = row < count ? levelForRow(row) : 0;
  // Walks up, counting siblings until a shallower row, the parent, is met. For rows A, B, C, D
  // with levels 0, 1, 1, 0, row 2 gives parent A and index 1, and row 3 gives no parent and index
  // 1, which is before D. Row 4 gives index 2, the end of the top level.
  long r = std::min(row, count) - 1;
  for (; r >= 0 && rows_[size_t(r)].level >= level; --r)
    if (rows_[size_t(r)].level == level) ++childIndex;
  return r >= 0 ? rows_[size_t(r)].item.get() : nullptr;
}

void OutlineView::dropTarget(long row, TableViewDropOperation operation, Object*& item,
                             long& index) const {
  if (operation == TableViewDropOperation::On && row < long(rows_.size())) {
    item = itemAtRow(row);
    // An index of -1 means a drop on the item itself, not between its children.
    index = -1;
    return;
  }
  item = parentForRow(row, index);
}

// The reverse of dropTarget: turns an item and child index into the table's row and operation.
void OutlineView::setDropItem_dropChildIndex(Object* item, long childIndex) {
  if (childIndex < 0) {
    setDropRow_dropOperation(item ? rowForItem(item) : -1, TableViewDropOperation::On);
    return;
  }
  // Before the child at the index: the row after the earlier children and their rows.
  const long parentRow = item ? rowForItem(item) : -1;
  // An item that is not visible has no row to point at, so the target becomes row -1.
  if (item && parentRow < 0) {
    setDropRow_dropOperation(-1, TableViewDropOperation::Above);
    return;
  }
  const long level = item ? levelForRow(parentRow) + 1 : 0;
  long row = parentRow + 1;
  long seen = 0;
  // Deeper rows are stepped over without being counted. With levels 0, 1, 1, 0 and index 1 under
  // the first row, row 1 is counted and the loop stops at row 2. An index past the last child ends
  // at the row after the subtree.
  for (; row < long(rows_.size()) && rows_[size_t(row)].level >= level; ++row) {
    if (rows_[size_t(row)].level == level && seen++ == childIndex) break;
  }
  setDropRow_dropOperation(row, TableViewDropOperation::Above);
}

bool OutlineView::tableView_writeRows_toPasteboard(TableView&, const std::vector<long>& rows,
                                                   Pasteboard& pasteboard) {
  OutlineViewDataSource* ds = outlineSource();
  if (!ds) return false;
  std::vector<Object*> items;
  for (long row : rows)
    if (Object* item = itemAtRow(row)) items.push_back(item);
  // Rows without an item are left out, and no drag starts if none remain.
  return !items.empty() && ds->outlineView_writeItems_toPasteboard(*this, items, pasteboard);
}

DragOperation OutlineView::tableView_validateDrop_proposedRow_proposedDropOperation(
    TableView&, const DraggingInfo& info, long row, TableViewDropOperation operation) {
  OutlineViewDataSource* ds = outlineSource();
  if (!ds) return DragOperation::None;
  Object* item = nullptr;
  long index = -1;
  dropTarget(row, operation, item, index);
  // Held because the data source may reload the outline, which would release the row's reference.
  Ref<Object> keep(item);
  return ds->outlineView_validateDrop_proposedItem_proposedChildIndex(*this, info, item, index);
}

bool OutlineView::tableView_acceptDrop_row_dropOperation(TableView&, const DraggingInfo& info,
                                                         long row,
                                                         TableViewDropOperation operation) {
  OutlineViewDataSource* ds = outlineSource();
  if (!ds) return false;
  Object* item = nullptr;
  long index = -1;
  dropTarget(row, operation, item, index);
  Ref<Object> keep(item);
  return ds->outlineView_acceptDrop_item_childIndex(*this, info, item, index);
}

void OutlineView::draggingSession_endedAtPoint_operation(Point screenPoint,
                                                         DragOperation operation) {
  // The table finishes its own part before the outline's data source is told.
  TableView::draggingSession_endedAtPoint_operation(screenPoint, operation);
  if (OutlineViewDataSource* ds = outlineSource())
    ds->outlineView_draggingSession_endedAtPoint_operation(*this, screenPoint, operation);
}

}  // namespace pf
