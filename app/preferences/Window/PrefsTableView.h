#pragma once

#include "pf/Event.h"
#include "pf/ui/TableView.h"

// What a preferences table asks of its delegate before a row is selected.
class PrefsTableViewDelegate {
 public:
  virtual ~PrefsTableViewDelegate() = default;
  virtual bool tableView_shouldSelectRow(pf::TableView& table, long row) = 0;
};

// A table of the preferences window whose single click sends its action (after the row is
// selected) and names the column it hit, as the duplicates panel's check boxes and the
// reference type editor need; a delegate may refuse rows their selection.
class PrefsTableView : public pf::TableView {
 public:
  using pf::TableView::TableView;

  // The column of the last click, -1 when it hit none.
  long clickedColumn() const { return m_clickedColumn; }
  void mouseDown(const pf::Event& e) override;

 protected:
  bool shouldSelectRow(long row) override;

 private:
  long m_clickedColumn = -1;
};
