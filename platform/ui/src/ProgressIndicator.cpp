/*
 * Holds the state of a progress bar and reports changes through notifyChange for others to draw.
 * Animation belongs to the indeterminate form, while the value and its limits are stored as given,
 * without clamping.
 */
#include "pf/ui/ProgressIndicator.h"

#include "pf/ui/RenderHook.h"

namespace pf {

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {}

void ProgressIndicator::setIndeterminate(bool b) {
  if (b == indeterminate_) return;
  indeterminate_ = b;
  // A determinate bar does not animate, which matches startAnimation refusing to start one.
  if (!b) animating_ = false;
  notifyChange(*this, Change::State);
}

void ProgressIndicator::setMinValue(double v) {
  min_ = v;
  notifyChange(*this, Change::Value);
}

void ProgressIndicator::setMaxValue(double v) {
  max_ = v;
  notifyChange(*this, Change::Value);
}

void ProgressIndicator::setDoubleValue(double v) {
  if (v == value_) return;
  value_ = v;
  notifyChange(*this, Change::Value);
}

void ProgressIndicator::startAnimation(Object*) {
  if (!indeterminate_ || animating_) return;
  animating_ = true;
  // Undoes the hiding done by stopAnimation or setDisplayedWhenStopped.
  if (!displayedWhenStopped_) setHidden(false);
  notifyChange(*this, Change::State);
}

void ProgressIndicator::stopAnimation(Object*) {
  if (!animating_) return;
  animating_ = false;
  if (!displayedWhenStopped_) setHidden(true);
  notifyChange(*this, Change::State);
}

void ProgressIndicator::setDisplayedWhenStopped(bool b) {
  displayedWhenStopped_ = b;
  // Takes effect at once if nothing is running, rather than at the next stop.
  if (!b && !animating_) setHidden(true);
}

}  // namespace pf
