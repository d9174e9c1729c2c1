/*
 * Maps points in the header to the table's columns and reports a press on a column to the table's
 * delegate, if it responds to the selector. Column geometry comes from the table, so the header
 * stores none of its own.
 */
#include "pf/ui/TableHeaderView.h"

#include "pf/Event.h"
#include "pf/MethodTable.h"

namespace pf {

TableHeaderView::TableHeaderView(Rect frame) : View(frame) {}

long TableHeaderView::columnAtPoint(Point p) const {
  TableView* table = tableView();
  if (!table || p.y < 0 || p.y >= frame().height()) return -1;
  return table->columnAtPoint(Point{p.x, 0});
}

void TableHeaderView::mouseDown(const Event& e) {
  TableView* table = tableView();
  const long column = columnAtPoint(convertPointFrom(Point{e.x, e.y}, nullptr));
  if (!table || column < 0 || column >= table->numberOfColumns()) return;
  static const Selector clicked("tableView:didClickTableColumn:");
  Ref<Object> delegate(table->delegate());
  // The strong reference keeps the column alive if the delegate removes it during the call.
  Ref<TableColumn> chosen = table->tableColumns()[std::size_t(column)];
  if (delegate && delegate->respondsTo(clicked))
    invoke<void, TableView&, TableColumn&>(*delegate, clicked, *table, *chosen);
}

Ref<Menu> TableHeaderView::menuForEvent(const Event&) {
  return menu_;
}

}  // namespace pf
