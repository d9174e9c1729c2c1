/*
 * Lays out, draws and hit-tests a row of labelled segments, and turns mouse events into a
 * selection, a close request or a move. A press is first tried against the close buttons and
 * otherwise selects a segment and sends the action; the press point is kept until release, when
 * enough sideways travel makes it a drag. Drawing and the hit test share iconRectForFrame_andSize,
 * so a button is pressed where it is drawn. Setters called from code repaint but send no action,
 * so the owner can change the selection without being called back.
 */
#include "app/library/Window/Document/LibrarySegmentControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pf/Value.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"

namespace {

// Room left of a segment's label, and the press's travel that makes it a drag.
constexpr double kSegmentLabelInset = 8;
// Measured sideways; exactly 4 points already counts as a drag.
constexpr double kSegmentDragDistance = 4;
constexpr double kSegmentFontSize = 12;

}  // namespace

LibrarySegmentControl::LibrarySegmentControl(pf::Rect frame) : pf::Control(frame) {}

// A negative count is taken as 0. When the bar shrinks, a selection past the end moves to the last
// segment, so going from 3 segments to 2 turns selection 2 into 1, and going to 0 gives -1. A
// remembered right click past the end is forgotten instead, as another segment must not inherit
// it.
void LibrarySegmentControl::setSegmentCount(long count) {
  count = std::max(0L, count);
  const double width = m_segments.empty() ? 0 : m_segments.back().width;
  m_segments.resize(static_cast<std::size_t>(count), Segment{pf::String(), width});
  if (m_selected >= count) m_selected = count - 1;
  if (m_rightClicked >= count) m_rightClicked = -1;
  setNeedsDisplay(true);
}

pf::String LibrarySegmentControl::labelForSegment(long segment) const {
  if (segment < 0 || segment >= segmentCount()) return {};
  return m_segments[static_cast<std::size_t>(segment)].label;
}

void LibrarySegmentControl::setLabel_forSegment(const pf::String& label, long segment) {
  if (segment >= 0 && segment < segmentCount())
    m_segments[static_cast<std::size_t>(segment)].label = label;
  setNeedsDisplay(true);
}

double LibrarySegmentControl::widthForSegment(long segment) const {
  if (segment < 0 || segment >= segmentCount()) return 0;
  return m_segments[static_cast<std::size_t>(segment)].width;
}

void LibrarySegmentControl::setWidth_forSegment(double width, long segment) {
  if (segment >= 0 && segment < segmentCount())
    m_segments[static_cast<std::size_t>(segment)].width = width;
  setNeedsDisplay(true);
}

// An index outside the bar clears the selection to -1.
void LibrarySegmentControl::setSelectedSegment(long segment) {
  m_selected = segment >= 0 && segment < segmentCount() ? segment : -1;
  setNeedsDisplay(true);
}

// The height of the point is not looked at. On a shared edge the left segment wins, because the
// walk stops at the first match: with two segments of width 100, x = 100 gives 0 and x = 101 gives
// 1.
long LibrarySegmentControl::segmentForPoint(pf::Point location) const {
  double x = 0;
  for (long i = 0; i < segmentCount(); ++i) {
    const double width = widthForSegment(i);
    if (location.x >= x && location.x <= x + width) return i;
    x += width;
  }
  return -1;
}

pf::Rect LibrarySegmentControl::frameForSegment(long segment) const {
  if (segment < 0 || segment >= segmentCount()) return {};
  double x = 0;
  for (long i = 0; i < segment; ++i)
    x += widthForSegment(i);
  return pf::Rect(x, 0, widthForSegment(segment), bounds().size.height);
}

// Places the icon against the high y edge, inset from the right. A 16-point button in a frame at
// the origin, 100 wide and 22 high, gets x = 100 - 16 - 4 = 80 and y = 22 - 16 = 6.
pf::Rect LibrarySegmentControl::iconRectForFrame_andSize(pf::Rect frame, pf::Size size) {
  return pf::Rect(frame.origin.x + frame.size.width - size.width - kCloseButtonInset,
                  frame.origin.y + frame.size.height - size.height, size.width, size.height);
}

void LibrarySegmentControl::mouseDown(pf::Point location) {
  // The press walks the segments with one point between them, as they are drawn.
  double x = 0;
  for (long i = 0; i < segmentCount(); ++i) {
    const double width = widthForSegment(i);
    if (location.x >= x && location.x <= x + width) {
      const pf::Rect button =
          iconRectForFrame_andSize(pf::Rect(x, 0, width, bounds().size.height),
                                   pf::Size{kCloseButtonSize, kCloseButtonSize});
      if (location.x >= button.origin.x && location.x <= button.origin.x + button.size.width &&
          location.y >= button.origin.y && location.y <= button.origin.y + button.size.height) {
        // Returns at once: the delegate may have removed the segment, so its index must not be
        // used again.
        if (m_delegate) m_delegate->segmentControl_requestCloseSegment(*this, i);
        return;
      }
      break;
    }
    x += width + 1;
  }
  const long hit = segmentForPoint(location);
  if (hit < 0) return;
  // The selection is stored before the action goes out, since the receiver reads it from the
  // control.
  setSelectedSegment(hit);
  sendAction(action(), target());
}

// Takes the dragged label out and shifts those between by one place: A, B, C, D dragged from 0 to
// 2 becomes B, C, A, D. Widths and the selected index stay; the delegate may adjust the selection.
void LibrarySegmentControl::dragSegment(pf::Point from, pf::Point to) {
  const long s = segmentForPoint(from);
  const long t = segmentForPoint(to);
  if (s < 0 || t < 0 || s == t) return;
  const pf::String moved = labelForSegment(s);
  // Each loop starts at the gap left by the dragged label and walks towards the target, so a label
  // is copied onwards before its own place is overwritten.
  if (t < s) {
    for (long i = s; i > t; --i)
      setLabel_forSegment(labelForSegment(i - 1), i);
  } else {
    for (long i = s; i < t; ++i)
      setLabel_forSegment(labelForSegment(i + 1), i);
  }
  setLabel_forSegment(moved, t);
  if (m_delegate) m_delegate->segmentControl_movedSegment_to(*this, s, t);
}

void LibrarySegmentControl::rightMouseDown(pf::Point location) {
  m_rightClicked = segmentForPoint(location);
}

void LibrarySegmentControl::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Ref<pf::Font> font = pf::Font::systemFontOfSize(kSegmentFontSize);
  // Without a font the point size stands in for the line height, so the label can still be
  // centred.
  const double line = font ? font->defaultLineHeight() : kSegmentFontSize;
  const pf::Ref<pf::Color> edge = pf::Color::white(0.68);
  const pf::Ref<pf::Color> face = pf::Color::white(0.90);
  const pf::Ref<pf::Color> chosen = pf::Color::white(0.98);
  const pf::Ref<pf::Color> ink = pf::Color::controlTextColor();
  // The segments stand one point apart, as a press walks them.
  double x = 0;
  for (long i = 0; i < segmentCount(); ++i) {
    const pf::Rect frame(x, 0, widthForSegment(i), bounds().size.height);
    x += frame.width() + 1;
    // Skipped after x has moved on, so an empty segment still takes up its one-point gap.
    if (frame.width() <= 0) continue;
    context.fillRect(frame, i == m_selected ? chosen : face);
    context.strokeRect(frame, edge);
    const pf::Rect close =
        iconRectForFrame_andSize(frame, pf::Size{kCloseButtonSize, kCloseButtonSize});
    // The label ends where the button begins. A segment 100 wide has its button at 80, which
    // leaves 80 - 8 = 72 points for the label; without buttons it ends at 92 and has 84.
    const double right = showsCloseButtons() ? close.minX() : frame.maxX() - kSegmentLabelInset;
    pf::Value::Dictionary attributes;
    if (font) attributes[pf::FontAttributeName] = pf::Value(pf::Ref<pf::Object>(font));
    attributes[pf::ForegroundColorAttributeName] = pf::Value(pf::Ref<pf::Object>(ink));
    const double labelWidth = right - frame.minX() - kSegmentLabelInset;
    if (labelWidth > 0)
      context.drawAttributedString(
          pf::AttributedString(labelForSegment(i), attributes),
          pf::Rect(frame.minX() + kSegmentLabelInset,
                   frame.minY() + std::max(0.0, (frame.height() - line) / 2), labelWidth,
                   std::min(frame.height(), line + 2)));
    if (!showsCloseButtons()) continue;
    // A cross in the middle of the button's square.
    const double half = kCloseButtonSize / 4;
    // With a 16-point button half is 4, so the cross spans the middle 8 points.
    const pf::Point c{close.minX() + close.width() / 2, close.minY() + close.height() / 2};
    context.strokeLine(pf::Point{c.x - half, c.y - half}, pf::Point{c.x + half, c.y + half}, 1.2,
                       ink);
    context.strokeLine(pf::Point{c.x - half, c.y + half}, pf::Point{c.x + half, c.y - half}, 1.2,
                       ink);
  }
}

void LibrarySegmentControl::mouseDown(const pf::Event& e) {
  const pf::Point at = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  m_pressedAt = at;
  mouseDown(at);
}

void LibrarySegmentControl::mouseUp(const pf::Event& e) {
  // Taking the point also clears it, so one press can give at most one drag, and a release without
  // a press does nothing.
  const std::optional<pf::Point> from = std::exchange(m_pressedAt, std::nullopt);
  const pf::Point to = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  if (from && std::abs(to.x - from->x) >= kSegmentDragDistance) dragSegment(*from, to);
}

void LibrarySegmentControl::rightMouseDown(const pf::Event& e) {
  // The segment is noted before the base class handles the event, so anything it triggers can
  // already read it.
  rightMouseDown(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  pf::Control::rightMouseDown(e);
}
