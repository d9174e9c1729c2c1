#pragma once

#include <cstdint>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/Control.h"
#include "pf/ui/TextField.h"

class NumberFieldValidator;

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
  // The rows by a choice's names (an enum of row numbers).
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

// The numeric text fields of a page, each checked by one NumberFieldValidator: text that is
// no number is cleared as it is typed; ending the edit out of range (after the range message)
// or blank where blank is not allowed gives back the field's default.
class NumberFieldLinks {
 public:
  NumberFieldLinks();
  ~NumberFieldLinks();
  // Forgets the fields registered before (a page loaded again).
  void reset();
  // Checks the field from now on against the range and its default.
  void add(pf::TextField& field, std::int32_t min, std::int32_t max, std::int32_t defaultValue,
           bool canBeBlank);
  NumberFieldValidator& validator() { return *m_validator; }

 private:
  class Link;
  pf::Ref<NumberFieldValidator> m_validator;
  std::vector<pf::Ref<Link>> m_links;
};
