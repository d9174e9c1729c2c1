#pragma once

#include "pf/ui/MenuItem.h"
#include "pf/ui/TableView.h"

// The list of the content-file managers: Select All reads "Unselect All" and deselects when
// every row is selected (an empty list counts as all selected).
class ManagerSelectAll : public pf::TableView {
 public:
  using pf::TableView::TableView;

  bool allRowsSelected() const { return numberOfSelectedRows() == numberOfRows(); }
  bool validateMenuItem(pf::MenuItem& item);
  void selectAll_(pf::Object* sender);

  const pf::MethodTable& methods() const override;
};
