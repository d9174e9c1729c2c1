#pragma once

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Menu.h"
#include "pf/ui/TableView.h"
#include "pf/ui/View.h"

namespace pf {

// The strip of column titles above a table. It shares the table's horizontal coordinates:
// a point of the header lies over the column the table has at that x.
class TableHeaderView : public View {
 public:
  explicit TableHeaderView(Rect frame = {});

  bool isFlipped() const override { return true; }
  TableView* tableView() const { return table_.get(); }
  void setTableView(TableView* table) { table_ = Weak<TableView>(table); }

  // The column under a point of the header, -1 when there is none.
  long columnAtPoint(Point p) const;
  // A click on a column's title tells the table's delegate ("tableView:didClickTableColumn:"
  // with the table and the column), which sorts as it sees fit.
  void mouseDown(const Event& e) override;

  Menu* menu() const { return menu_.get(); }
  void setMenu(const Ref<Menu>& menu) { menu_ = menu; }
  // The context menu for a click; the header's own menu unless a subclass says otherwise.
  Ref<Menu> menuForEvent(const Event& e) override;

 private:
  Weak<TableView> table_;
  Ref<Menu> menu_;
};

}  // namespace pf
