#pragma once

#include <optional>

#include "pf/ui/TextFieldCell.h"

// The cell of the reference list's text columns: the list's font and colours, one line in
// the middle of the row; no expansion tool tip and no selection background of its own.
class OZCustomTextFieldCell : public pf::TextFieldCell {
 public:
  // Always the zero rectangle: a cut text shows no expansion tool tip.
  pf::Rect expansionFrameWithFrame_inView(const pf::Rect& frame, pf::View* view) override;
  // Null: the table draws the selection.
  pf::Ref<pf::Color> highlightColorWithFrame_inView(const pf::Rect& frame, pf::View* view) override;
  // The focused colour on a selected row of the list that has the keyboard in the main
  // and key window, the selected colour on another selected row, the list colour else.
  void drawInteriorWithFrame_inView(pf::GraphicsContext& context, const pf::Rect& frame,
                                    pf::View& view) override;
  // The list's font is looked up (its size is a setting) once for all the rows drawn.
  void beginDrawingRows(pf::View& view) override;
  void endDrawingRows() override;

 private:
  // The font and its line height, drawing rows; else each draw looks them up.
  struct RowsFont {
    pf::Ref<pf::Font> font;
    double lineHeight = 0;
  };
  static RowsFont listFont();
  std::optional<RowsFont> rowsFont_;
};
