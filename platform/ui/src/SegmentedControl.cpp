/*
 * Holds a row of segments and at most one selected index, mirrored in the control's object value
 * with -1 for none. A mouse press is turned into an index by segmentAtPoint and goes to
 * clickSegment, which selects and then sends the action; selecting from code sends none. Reads
 * with an index out of range give defaults, and writes are ignored.
 */
#include "pf/ui/SegmentedControl.h"

#include <algorithm>

#include "pf/ui/RenderHook.h"

namespace pf {

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {
  Control::setObjectValue(Value(-1));
}

void SegmentedControl::setSegmentCount(std::size_t count) {
  segments_.resize(count);
  // Runs after the resize so that a selection past the new end is cleared: with segment 3
  // selected, a count of 3 leaves none.
  if (selected_ >= static_cast<long>(count)) setSelectedSegment(-1);
  notifyChange(*this, Change::Items);
}

String SegmentedControl::labelForSegment(std::size_t i) const {
  return i < segments_.size() ? segments_[i].label : String();
}

void SegmentedControl::setLabel(const String& label, std::size_t i) {
  if (i >= segments_.size()) return;
  segments_[i].label = label;
  notifyChange(*this, Change::Items);
}

long SegmentedControl::tagForSegment(std::size_t i) const {
  return i < segments_.size() ? segments_[i].tag : 0;
}

void SegmentedControl::setTag(long tag, std::size_t i) {
  if (i < segments_.size()) segments_[i].tag = tag;
}

double SegmentedControl::widthForSegment(std::size_t i) const {
  return i < segments_.size() ? segments_[i].width : 0;
}

void SegmentedControl::setWidth(double width, std::size_t i) {
  if (i >= segments_.size()) return;
  segments_[i].width = width;
  notifyChange(*this, Change::Items);
}

bool SegmentedControl::isEnabledForSegment(std::size_t i) const {
  return i < segments_.size() && segments_[i].enabled;
}

void SegmentedControl::setEnabled(bool enabled, std::size_t i) {
  if (i >= segments_.size()) return;
  segments_[i].enabled = enabled;
  notifyChange(*this, Change::Enabled);
}

// An index out of range means no selection. The index and the object value are both updated before
// the notification, so whoever receives it reads the new state.
void SegmentedControl::setSelectedSegment(long i) {
  if (i < 0 || i >= static_cast<long>(segments_.size())) i = -1;
  if (i == selected_) return;
  selected_ = i;
  Control::setObjectValue(Value(i));
  notifyChange(*this, Change::Selection);
}

// The first match wins when tags repeat, and the result is true even if that segment was already
// selected.
bool SegmentedControl::selectSegmentWithTag(long tag) {
  for (std::size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i].tag == tag) {
      setSelectedSegment(static_cast<long>(i));
      return true;
    }
  return false;
}

// The action is sent even when the segment was already selected.
void SegmentedControl::clickSegment(std::size_t i) {
  if (!isEnabled() || !isEnabledForSegment(i)) return;
  setSelectedSegment(static_cast<long>(i));
  (void)sendAction(action(), target());
}

long SegmentedControl::segmentAtPoint(Point p) const {
  const Rect r = bounds();
  double fixed = 0;
  std::size_t flexible = 0;
  for (const Segment& s : segments_) {
    fixed += s.width > 0 ? s.width : 0;
    if (s.width <= 0) ++flexible;
  }
  // Segments without a positive width share what the fixed ones leave. In a control 100 wide with
  // widths 40, 0 and 0, each flexible one gets 30, so x = 75 falls in segment 2.
  const double share = flexible ? std::max(0.0, r.width() - fixed) / double(flexible) : 0;
  double x = r.minX();
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const double w = segments_[i].width > 0 ? segments_[i].width : share;
    // The right edge is excluded, so a point on a border belongs to the segment on its right.
    if (p.x >= x && p.x < x + w && p.y >= r.minY() && p.y < r.maxY()) return long(i);
    x += w;
  }
  return -1;
}

void SegmentedControl::mouseDown(const Event& e) {
  const long segment = segmentAtPoint(convertPointFrom(Point{e.x, e.y}, nullptr));
  if (segment >= 0) clickSegment(std::size_t(segment));
}

}  // namespace pf
