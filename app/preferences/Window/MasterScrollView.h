#pragma once

#include "pf/Notification.h"
#include "pf/Weak.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"

// The scroll view of the reference type editor's table: the generic column beside it
// (slaveTable) scrolls with it, so that each generic name stays beside its field.
class MasterScrollView : public pf::ScrollView {
 public:
  using pf::ScrollView::ScrollView;
  ~MasterScrollView() override;

  pf::TableView* slaveTable() const { return m_slaveTable.get(); }
  // Follows this view's scrolling from now on.
  void setSlaveTable(pf::TableView* table);
  // Scrolls the slave table to the rectangle this view shows.
  void reflectScrolledClipView();

 private:
  pf::Weak<pf::TableView> m_slaveTable;
};
