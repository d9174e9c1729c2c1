// Text editing on the display: where a click lands in a text view or field is found in the
// same layout that draws it, and a person's drag across text.
#include <QApplication>
#include <QMouseEvent>

#include <limits>

#include "pf/Event.h"
#include "pf/qt/Display.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/DisplayImpl.h"
#include "platform/qt/src/EditedTextLayout.h"
#include "platform/qt/src/ViewPainter.h"
#include "platform/qt/src/WindowCanvas.h"
#include "platform/qt/src/WindowHost.h"

namespace pf::qt {

namespace {

// The layout of a text view or field as its window's canvas draws it; null for another view
// or a window not on the screen.
std::unique_ptr<EditedTextLayout> editedLayoutOf(const Display::Impl& display, const View& view,
                                                 EditedTextLayout::Reach reach) {
  const Window* w = view.window();
  WindowHost* host = w ? display.hostOf(*w) : nullptr;
  if (!host) return nullptr;
  const QRectF r = ViewPainter::rectOnCanvas(*w, view, view.bounds());
  const QFont font = host->canvas().font();
  if (auto* tv = dynamic_cast<const TextView*>(&view))
    return std::make_unique<EditedTextLayout>(*tv, r, font, reach);
  if (auto* f = dynamic_cast<const TextField*>(&view))
    return std::make_unique<EditedTextLayout>(*f, r, font);
  return nullptr;
}

Qt::KeyboardModifiers textInputModifiers(std::uint64_t modifiers) {
  Qt::KeyboardModifiers mods;
  if (modifiers & CommandKeyMask) mods |= Qt::ControlModifier;
  if (modifiers & ControlKeyMask) mods |= Qt::MetaModifier;
  if (modifiers & OptionKeyMask) mods |= Qt::AltModifier;
  if (modifiers & ShiftKeyMask) mods |= Qt::ShiftModifier;
  return mods;
}

}  // namespace

std::optional<std::size_t> Display::Impl::characterIndexAt(const View& view, Point point) {
  const Window* w = view.window();
  if (!w) return std::nullopt;
  const QRectF at = ViewPainter::rectOnCanvas(*w, view, Rect(point, Size{0, 0}));
  std::unique_ptr<EditedTextLayout> layout = editedLayoutOf(*this, view, {at.bottom(), 0});
  if (!layout) return std::nullopt;
  return layout->indexAt(at.topLeft());
}

std::optional<Rect> Display::Impl::insertionPointRect(const View& view, std::size_t index) {
  std::unique_ptr<EditedTextLayout> layout =
      editedLayoutOf(*this, view, {-std::numeric_limits<double>::infinity(), index});
  if (!layout) return std::nullopt;
  const QRectF r = layout->caretRect(index);
  // Back from the canvas (y down) to the window (y up), then into the view.
  const Window& w = *view.window();
  const Point a = ViewPainter::toWindow(w, r.left(), r.top());
  const Point b = ViewPainter::toWindow(w, r.right(), r.bottom());
  const Point va = view.convertPointFrom(a, nullptr);
  const Point vb = view.convertPointFrom(b, nullptr);
  return Rect(std::min(va.x, vb.x), std::min(va.y, vb.y), std::abs(vb.x - va.x),
              std::abs(vb.y - va.y));
}

bool Display::drag(const Window& window, Point from, Point to, std::uint64_t modifiers) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h) return false;
  const Rect content = window.contentRectForFrameRect(window.frame());
  const QPointF a(from.x, content.height() - from.y), b(to.x, content.height() - to.y);
  const Qt::KeyboardModifiers mods = textInputModifiers(modifiers);
  WindowCanvas& canvas = h->canvas();
  QMouseEvent press(QEvent::MouseButtonPress, a, canvas.mapToGlobal(a), Qt::LeftButton,
                    Qt::LeftButton, mods);
  QApplication::sendEvent(&canvas, &press);
  if (a != b) {
    QMouseEvent move(QEvent::MouseMove, b, canvas.mapToGlobal(b), Qt::NoButton, Qt::LeftButton,
                     mods);
    QApplication::sendEvent(&canvas, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, b, canvas.mapToGlobal(b), Qt::LeftButton,
                      Qt::NoButton, mods);
  QApplication::sendEvent(&canvas, &release);
  return true;
}

}  // namespace pf::qt
