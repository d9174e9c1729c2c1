#pragma once

#include "pf/ui/FontMetricsModel.h"

namespace pf::qt {

// The display's real font measurements: the desktop's fonts (the family the model names,
// or the one fontconfig puts in its place) at the model's size in pixels, one point being
// one pixel of the display. Installed while a display is open; the headless model's
// metrics stay what tests and the headless program use.
class QtFontMetrics final : public FontMetricsModel {
 public:
  double ascender(const Font& f) const override;
  double descender(const Font& f) const override;
  double leading(const Font& f) const override;
  double advance(const Font& f, char32_t c) const override;
};

}  // namespace pf::qt
