#pragma once

#include <optional>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/View.h"

namespace pf {

// The view a scroll view shows its document through: its bounds origin is the scroll
// position, clamped to the document. It is flipped exactly when its document view is.
class ClipView : public View {
 public:
  explicit ClipView(Rect frame = {});

  View* documentView() const { return document_.get(); }
  void setDocumentView(const Ref<View>& view);
  bool isFlipped() const override { return document_ && document_->isFlipped(); }

  bool copiesOnScroll() const { return copiesOnScroll_; }
  void setCopiesOnScroll(bool b) { copiesOnScroll_ = b; }

  // The part of the document shown, in the document's coordinates.
  Rect documentVisibleRect() const;
  // Scrolls so the document's point p is the top-left (flipped) or bottom-left corner,
  // clamped to the document.
  void scrollToPoint(Point p);
  // Scrolls the least distance that shows r (document coordinates); false when it did not move.
  bool scrollRectToVisible(Rect r);
  // A document that shrank below the scroll position is scrolled back onto it.
  void subviewFrameDidChange(View& subview) override;

 private:
  Ref<View> document_;
  bool copiesOnScroll_ = true;
};

// A view that shows part of a larger document view through its clip view. Its vertical
// scroller lies over the clip view's right edge while the document is taller than what
// shows (as the desktops' overlay scroll bars), so the content size is the frame's size.
class ScrollView : public View {
 public:
  explicit ScrollView(Rect frame = {});

  ClipView* contentView() const { return clip_.get(); }
  View* documentView() const { return clip_->documentView(); }
  void setDocumentView(const Ref<View>& view);
  // Lays out the clip view, with a table document's header view above it when it has one.
  void tile();
  void resizeSubviewsWithOldSize(Size oldSize) override;
  // Keeps the header's titles over the columns as the clip view scrolls sideways.
  void alignHeader();
  Size contentSize() const { return clip_->frame().size; }
  // Brings the scrollers up to date with the clip view; counted for the tests.
  void reflectScrolledClipView(ClipView* clip);
  long reflectCount() const { return reflects_; }
  // Points scrolled per wheel step.
  static constexpr double kWheelStep = 40;
  // The wheel scrolls the document by its steps, clamped to the document; with Shift held an
  // upright wheel scrolls sideways, as on the desktops.
  void scrollWheel(const Event& e) override;

  // The vertical scroller's track and knob in the scroll view's coordinates; nothing while
  // the whole document shows.
  static constexpr double kScrollerWidth = 10;
  std::optional<Rect> verticalScrollerRect() const;
  std::optional<Rect> verticalKnobRect() const;
  // The horizontal scroller along the clip view's foot, while the document is wider than
  // what shows (a table with more columns than fit).
  std::optional<Rect> horizontalScrollerRect() const;
  std::optional<Rect> horizontalKnobRect() const;
  // A press on a track moves its knob under it; a drag moves the knob with the pointer.
  View* hitTest(Point p) override;
  void mouseDown(const Event& e) override;
  void mouseDragged(const Event& e) override;

 private:
  // Scrolls so that the knob's top is `top` points below the track's top.
  void scrollKnobTo(double top);
  // Scrolls so that the horizontal knob's left is `left` points right of its track's.
  void scrollSidewaysKnobTo(double left);
  double knobGrab_ = 0;
  // Whether the knob being dragged is the horizontal one.
  bool sidewaysGrab_ = false;
  Ref<ClipView> clip_;
  // The header view tile() placed, while it is here.
  Weak<View> header_;
  long reflects_ = 0;
};

}  // namespace pf
