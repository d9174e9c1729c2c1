#pragma once

#include <vector>

#include "pf/String.h"
#include "pf/ui/Control.h"

namespace pf {

// A row of segments, one of them selected; each segment has a label and can be disabled.
class SegmentedControl : public Control {
 public:
  explicit SegmentedControl(Rect frame = {});

  long segmentCount() const { return long(segments_.size()); }
  void setSegmentCount(long count);
  String labelForSegment(long segment) const;
  void setLabel_forSegment(const String& label, long segment);
  bool isEnabledForSegment(long segment) const;
  void setEnabled_forSegment(bool enabled, long segment);
  // -1 when none is selected.
  long selectedSegment() const { return selected_; }
  // An index outside the segments selects none.
  void setSelectedSegment(long segment);

 private:
  struct Segment {
    String label;
    bool enabled = true;
  };
  std::vector<Segment> segments_;
  long selected_ = -1;
};

}  // namespace pf
