#include "pf/ui/TableHeaderView.h"

namespace pf {

TableHeaderView::TableHeaderView(Rect frame) : View(frame) {}

long TableHeaderView::columnAtPoint(Point p) const {
  TableView* table = tableView();
  if (!table || p.y < 0 || p.y >= frame().height()) return -1;
  return table->columnAtPoint(Point{p.x, 0});
}

Ref<Menu> TableHeaderView::menuForEvent(const Event&) {
  return menu_;
}

}  // namespace pf
