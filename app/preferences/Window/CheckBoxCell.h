#pragma once

#include "pf/ui/TextFieldCell.h"

// The cell of a table column of check boxes: a row's value "1" draws a ticked box, any
// other an empty one.
class CheckBoxCell : public pf::TextFieldCell {
 public:
  CheckBoxCell() = default;
  void drawInteriorWithFrame_inView(pf::GraphicsContext& context, const pf::Rect& frame,
                                    pf::View& view) override;
  bool isOn() const;
};
