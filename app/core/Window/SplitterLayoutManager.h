#pragma once

#include "pf/Value.h"

class SplitterLayoutArranger;

// What keeps the divider positions of a window's split views under string keys: the
// arrangers register with it, and it answers and takes the layout-sizes dictionary
// ({key: {key: [far edge of each pane, ...]}}).
class SplitterLayoutManager {
 public:
  virtual ~SplitterLayoutManager() = default;
  virtual void addArranger(SplitterLayoutArranger& arranger) = 0;
  virtual void setLayoutSizes(const pf::Value& sizes) = 0;
  // None (a null value) when no arranger ever registered.
  virtual pf::Value layoutSizes() const = 0;
};
