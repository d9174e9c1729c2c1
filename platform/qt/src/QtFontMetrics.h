#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "pf/ui/FontMetricsModel.h"

class QFontMetricsF;

namespace pf::qt {

// The display's real font measurements: the desktop's fonts (the family the model names,
// or the one fontconfig puts in its place) at the model's size in pixels, one point being
// one pixel of the display. Installed while a display is open; the headless model's
// metrics stay what tests and the headless program use.
class QtFontMetrics final : public FontMetricsModel {
 public:
  QtFontMetrics();
  ~QtFontMetrics() override;

  double ascender(const Font& f) const override;
  double descender(const Font& f) const override;
  double leading(const Font& f) const override;
  double advance(const Font& f, char32_t c) const override;
  // As QTextLayout lays a line out (ViewPainter, EditedTextLayout): ascent and descent
  // rounded up to a whole pixel, its leading not included.
  double lineHeight(const Font& f) const override;

 private:
  // A font's measurer and the advances asked of it so far: a list measures the same few
  // characters over and over, and each question of the toolkit shapes its character anew.
  struct Measurer {
    std::unique_ptr<QFontMetricsF> metrics;
    // Characters below U+0300 by index, negative while not asked yet; the rest by map.
    std::array<double, 0x300> common;
    std::unordered_map<char32_t, double> others;
  };
  // One measurer per family, size and style, made on first use (main thread only); they
  // go with the display, while its application still holds their fonts.
  Measurer& measurerOf(const Font& f) const;
  Measurer& findMeasurerOf(const Font& f) const;
  mutable std::map<std::string, std::unique_ptr<Measurer>> measurers_;
  // The font measured last, which the next question most often asks again.
  mutable Measurer* last_ = nullptr;
  mutable std::string lastFamily_;
  mutable double lastSize_ = 0;
  mutable bool lastBold_ = false;
  mutable bool lastItalic_ = false;
};

}  // namespace pf::qt
