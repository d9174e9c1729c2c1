#include "app/library/Window/Document/LibrarySegmentControl.h"

#include <algorithm>

#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/GraphicsContext.h"

LibrarySegmentControl::LibrarySegmentControl(pf::Rect frame) : pf::Control(frame) {}

void LibrarySegmentControl::setSegmentCount(long count) {
  count = std::max(0L, count);
  const double width = m_segments.empty() ? 0 : m_segments.back().width;
  m_segments.resize(static_cast<std::size_t>(count), Segment{pf::String(), width});
  if (m_selected >= count) m_selected = count - 1;
  if (m_rightClicked >= count) m_rightClicked = -1;
}

pf::String LibrarySegmentControl::labelForSegment(long segment) const {
  if (segment < 0 || segment >= segmentCount()) return {};
  return m_segments[static_cast<std::size_t>(segment)].label;
}

void LibrarySegmentControl::setLabel_forSegment(const pf::String& label, long segment) {
  if (segment >= 0 && segment < segmentCount())
    m_segments[static_cast<std::size_t>(segment)].label = label;
}

double LibrarySegmentControl::widthForSegment(long segment) const {
  if (segment < 0 || segment >= segmentCount()) return 0;
  return m_segments[static_cast<std::size_t>(segment)].width;
}

void LibrarySegmentControl::setWidth_forSegment(double width, long segment) {
  if (segment >= 0 && segment < segmentCount())
    m_segments[static_cast<std::size_t>(segment)].width = width;
}

void LibrarySegmentControl::setSelectedSegment(long segment) {
  m_selected = segment >= 0 && segment < segmentCount() ? segment : -1;
}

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
        if (m_delegate) m_delegate->segmentControl_requestCloseSegment(*this, i);
        return;
      }
      break;
    }
    x += width + 1;
  }
  const long hit = segmentForPoint(location);
  if (hit < 0) return;
  setSelectedSegment(hit);
  sendAction(action(), target());
}

void LibrarySegmentControl::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const double height = bounds().size.height;
  const pf::Ref<pf::Color> border = pf::Color::named("lightGrayColor");
  double x = 0;
  for (long i = 0; i < segmentCount(); ++i) {
    const pf::Rect frame(x, 0, widthForSegment(i), height);
    x += frame.width() + 1;
    context.fillRect(frame, i == m_selected ? pf::Color::white(0.98) : pf::Color::white(0.86));
    context.strokeRect(frame, border);
    double labelRight = frame.maxX() - 4;
    if (showsCloseButtons()) {
      const pf::Rect button =
          iconRectForFrame_andSize(frame, pf::Size{kCloseButtonSize, kCloseButtonSize});
      const pf::Rect cross(button.minX() + 4, button.minY() + 4, button.width() - 8,
                           button.height() - 8);
      const pf::Ref<pf::Color> ink = pf::Color::named("darkGrayColor");
      context.strokeLine(pf::Point{cross.minX(), cross.minY()},
                         pf::Point{cross.maxX(), cross.maxY()}, 1.5, ink);
      context.strokeLine(pf::Point{cross.minX(), cross.maxY()},
                         pf::Point{cross.maxX(), cross.minY()}, 1.5, ink);
      labelRight = button.minX() - 2;
    }
    const pf::String label = labelForSegment(i);
    if (label.empty() || labelRight <= frame.minX() + 8) continue;
    pf::Value::Dictionary attributes;
    attributes[pf::ForegroundColorAttributeName] =
        pf::Value(pf::Ref<pf::Object>(pf::Color::controlTextColor()));
    context.drawAttributedString(
        pf::AttributedString(label, attributes),
        pf::Rect(frame.minX() + 8, frame.minY() + 4, labelRight - frame.minX() - 8, height - 6));
  }
}

void LibrarySegmentControl::mouseDown(const pf::Event& e) {
  mouseDown(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
}

void LibrarySegmentControl::rightMouseDown(const pf::Event& e) {
  rightMouseDown(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  // The tab menu, when the bar has one, opens over the segment hit.
  pf::Control::rightMouseDown(e);
}

void LibrarySegmentControl::dragSegment(pf::Point from, pf::Point to) {
  const long s = segmentForPoint(from);
  const long t = segmentForPoint(to);
  if (s < 0 || t < 0 || s == t) return;
  const pf::String moved = labelForSegment(s);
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
