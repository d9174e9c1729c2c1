#include "pf/ui/SegmentedControl.h"

#include "pf/ui/RenderHook.h"

namespace pf {

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {}

void SegmentedControl::setSegmentCount(long count) {
  segments_.resize(size_t(count < 0 ? 0 : count));
  if (selected_ >= count) selected_ = -1;
  notifyChange(*this, Change::Items);
}

String SegmentedControl::labelForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[size_t(segment)].label : String();
}

void SegmentedControl::setLabel_forSegment(const String& label, long segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  segments_[size_t(segment)].label = label;
  notifyChange(*this, Change::Items);
}

bool SegmentedControl::isEnabledForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() && segments_[size_t(segment)].enabled;
}

void SegmentedControl::setEnabled_forSegment(bool enabled, long segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  segments_[size_t(segment)].enabled = enabled;
  notifyChange(*this, Change::Enabled);
}

void SegmentedControl::setSelectedSegment(long segment) {
  if (segment < 0 || segment >= segmentCount()) segment = -1;
  if (segment == selected_) return;
  selected_ = segment;
  notifyChange(*this, Change::Selection);
}

}  // namespace pf
