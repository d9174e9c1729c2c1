#pragma once

#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/Control.h"

// A column of radio buttons of which one is on: the rows of a choice. A click on a row
// switches the others off and then sends the matrix's own action.
class RadioMatrix : public pf::Control {
 public:
  explicit RadioMatrix(pf::Rect frame = {});
  void setRows(const std::vector<pf::String>& titles);
  long numberOfRows() const { return static_cast<long>(m_cells.size()); }
  // The row that is on; -1 for none.
  long selectedRow() const;
  // Switches that row on and the others off; a row outside the matrix switches all off.
  void selectCellAtRow(long row);
  pf::Button* cellAtRow(long row) const;
  // The rows by a choice's names (an enum of the choice).
  template <class Choice>
  void select(Choice row) {
    selectCellAtRow(static_cast<long>(row));
  }
  template <class Choice>
  Choice selected() const {
    return static_cast<Choice>(selectedRow());
  }
  void setEnabled(bool enabled);

  void cellClicked(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  std::vector<pf::Ref<pf::Button>> m_cells;
};
