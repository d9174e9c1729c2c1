#pragma once

#include "pf/ui/ImageCell.h"

// The cell of the reference list's icon columns: on a selected row it draws on the dark
// background, so template icons show light on the selection.
class OZCustomImageCell : public pf::ImageCell {
 public:
  void drawInteriorWithFrame_inView(pf::GraphicsContext& context, const pf::Rect& frame,
                                    pf::View& view) override;
};
