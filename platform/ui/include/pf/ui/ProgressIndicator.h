#pragma once

#include "pf/ui/View.h"

namespace pf {

// A progress bar: determinate (a value between a minimum and a maximum) or indeterminate
// (spinning while its animation runs).
class ProgressIndicator : public View {
 public:
  explicit ProgressIndicator(Rect frame = {});

  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool b);
  double minValue() const { return min_; }
  void setMinValue(double v);
  double maxValue() const { return max_; }
  void setMaxValue(double v);
  double doubleValue() const { return value_; }
  void setDoubleValue(double v);
  void incrementBy(double delta) { setDoubleValue(value_ + delta); }
  bool usesThreadedAnimation() const { return threaded_; }
  void setUsesThreadedAnimation(bool b) { threaded_ = b; }

  // Animation runs only while indeterminate.
  bool isAnimating() const { return animating_; }
  void startAnimation(Object* sender = nullptr);
  void stopAnimation(Object* sender = nullptr);
  // A wheel that means "busy" is shown only while it turns; a bar stays when stopped.
  bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void setDisplayedWhenStopped(bool b);

 private:
  bool indeterminate_ = true;
  double min_ = 0;
  double max_ = 100;
  double value_ = 0;
  bool threaded_ = true;
  bool animating_ = false;
  bool displayedWhenStopped_ = true;
};

}  // namespace pf
