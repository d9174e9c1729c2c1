#pragma once

#include <optional>
#include <vector>

#include "pf/Event.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Control.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/GraphicsContext.h"

class LibrarySegmentControl;

// Told of the tab bar's close and move requests; the owner of the tabs decides.
class LibrarySegmentControlDelegate {
 public:
  virtual ~LibrarySegmentControlDelegate() = default;
  virtual void segmentControl_requestCloseSegment(LibrarySegmentControl& control, long segment) = 0;
  // The labels have already moved when this is called.
  virtual void segmentControl_movedSegment_to(LibrarySegmentControl& control, long from,
                                              long to) = 0;
};

// The tab bar of a library window: one segment per tab. With two or more segments each
// carries a close button at its right end; a segment dragged sideways onto another moves
// its label there; a right click remembers the segment it hit for the tab menu. It knows
// nothing of libraries: closing and moving go to its delegate.
class LibrarySegmentControl : public pf::Control {
 public:
  static constexpr double kCloseButtonSize = 16;
  static constexpr double kCloseButtonInset = 4;

  explicit LibrarySegmentControl(pf::Rect frame = {});

  LibrarySegmentControlDelegate* delegate() const { return m_delegate; }
  void setDelegate(LibrarySegmentControlDelegate* delegate) { m_delegate = delegate; }

  long segmentCount() const { return static_cast<long>(m_segments.size()); }
  // New segments are empty and as wide as the last; the selection stays inside the count.
  void setSegmentCount(long count);
  pf::String labelForSegment(long segment) const;
  void setLabel_forSegment(const pf::String& label, long segment);
  double widthForSegment(long segment) const;
  void setWidth_forSegment(double width, long segment);
  long selectedSegment() const { return m_selected; }
  void setSelectedSegment(long segment);
  long rightClickedSegment() const { return m_rightClicked; }
  void setRightClickedSegment(long segment) { m_rightClicked = segment; }

  // The segment whose span (laid side by side from x = 0, both ends included) holds the
  // point; -1 when none does.
  long segmentForPoint(pf::Point location) const;
  // Empty for an index at or past the count.
  pf::Rect frameForSegment(long segment) const;
  static pf::Rect iconRectForFrame_andSize(pf::Rect frame, pf::Size size);

  // A press: on a close button it asks the delegate to close that tab and selects
  // nothing; elsewhere it selects the segment and sends the action.
  void mouseDown(pf::Point location);
  // A press at from released at to after a sideways drag: the labels move and the
  // delegate hears of it; a drop outside the segments or on the dragged one does nothing.
  void dragSegment(pf::Point from, pf::Point to);
  void rightMouseDown(pf::Point location);
  void rightMouseUp() { m_rightClicked = -1; }
  // Whether segments draw their close button.
  bool showsCloseButtons() const { return segmentCount() >= 2; }

  // Each segment drawn with its label, the selected one marked, the close buttons on them.
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  // The events of the window: a press is mouseDown above, a press released further along
  // the bar is a drag, a right press is noted for the tab menu.
  void mouseDown(const pf::Event& e) override;
  void mouseUp(const pf::Event& e) override;
  void rightMouseDown(const pf::Event& e) override;

 private:
  struct Segment {
    pf::String label;
    double width = 0;
  };
  std::vector<Segment> m_segments;
  long m_selected = -1;
  long m_rightClicked = -1;
  // Where the press now held began, in the bar's coordinates.
  std::optional<pf::Point> m_pressedAt;
  LibrarySegmentControlDelegate* m_delegate = nullptr;
};
