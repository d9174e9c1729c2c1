#pragma once

#include "pf/ui/Geometry.h"

namespace pf {

// The display, fixed so that geometry is the same on every machine: 1440 × 900 points
// with a 25-point menu bar at the top.
class Screen {
 public:
  static constexpr double MenuBarHeight = 25;

  static const Screen& main();
  Rect frame() const { return Rect(0, 0, 1440, 900); }
  // The frame less the menu bar.
  Rect visibleFrame() const { return Rect(0, 0, 1440, 900 - MenuBarHeight); }
  double backingScaleFactor() const { return 1; }
};

}  // namespace pf
