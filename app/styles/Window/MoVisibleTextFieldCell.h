#pragma once

#include "pf/ui/TextFieldCell.h"

// A text cell whose text view shows tabs, line ends and spaces (MoVisibleLayoutManager).
class MoVisibleTextFieldCell : public pf::TextFieldCell {
 public:
  using pf::TextFieldCell::TextFieldCell;
  void initTextCell(const pf::String& text) override;
};
