#pragma once

#include <cstddef>
#include <vector>

#include "pf/String.h"
#include "pf/ui/Control.h"

namespace pf {

// A row of segments of which one is selected (-1: none). Each segment has a label, a tag,
// a width and its own enabled flag. The control's value is the selected segment's index.
class SegmentedControl : public Control {
 public:
  explicit SegmentedControl(Rect frame = {});

  std::size_t segmentCount() const { return segments_.size(); }
  void setSegmentCount(std::size_t count);
  String labelForSegment(std::size_t i) const;
  void setLabel(const String& label, std::size_t i);
  long tagForSegment(std::size_t i) const;
  void setTag(long tag, std::size_t i);
  double widthForSegment(std::size_t i) const;
  void setWidth(double width, std::size_t i);
  bool isEnabledForSegment(std::size_t i) const;
  void setEnabled(bool enabled, std::size_t i);

  long selectedSegment() const { return selected_; }
  // Out of range deselects.
  void setSelectedSegment(long i);
  // Selects the first segment with that tag; false (nothing changed) when none has it.
  bool selectSegmentWithTag(long tag);

  // A click on a segment: an enabled one is selected and the action goes out.
  void clickSegment(std::size_t i);
  // The segment under a point of the control's bounds (segments without a width share what
  // the others leave); -1 for none.
  long segmentAtPoint(Point p) const;
  // A mouse click clicks the segment under it.
  void mouseDown(const Event& e) override;

  using Control::setEnabled;
  using Control::setTag;

 private:
  struct Segment {
    String label;
    long tag = 0;
    double width = 0;
    bool enabled = true;
  };
  std::vector<Segment> segments_;
  long selected_ = -1;
};

}  // namespace pf
