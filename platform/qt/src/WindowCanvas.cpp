/*
 * Paints a window's views and turns Qt's input on its content area into the model's events. The
 * mouse, wheel and key handlers fill an Event with the window's number, the model's modifier flags
 * and a monotonic timestamp, then post it to the runtime's event source instead of calling a view.
 * Help texts and resizes work on the window directly, and drags go to the bridge. The window is
 * held weakly, so handlers that use it fetch it first and cope with its being gone.
 */
#include "platform/qt/src/WindowCanvas.h"

#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "pf/Clock.h"
#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/ui/View.h"
#include "platform/qt/src/DragBridge.h"
#include "platform/qt/src/ViewPainter.h"

namespace pf::qt {

namespace {

// Control with Shift, for example, gives CommandKeyMask | ShiftKeyMask.
std::uint64_t modelModifiers(Qt::KeyboardModifiers m) {
  std::uint64_t flags = 0;
  if (m & Qt::ShiftModifier) flags |= ShiftKeyMask;
  // Control is this desktop's command key; the Super key stands for Control.
  if (m & Qt::ControlModifier) flags |= CommandKeyMask;
  if (m & Qt::MetaModifier) flags |= ControlKeyMask;
  if (m & Qt::AltModifier) flags |= OptionKeyMask;
  return flags;
}

// The model's key codes and function-key characters for the keys that have them.
struct SpecialKey {
  int qtKey;
  std::uint16_t code;
  char16_t character;
};
// Read in both directions: modelKeyEvent searches by Qt key, toolkitKeyOf by character. Characters
// must therefore stay distinct, while codes may repeat, as for Tab and Backtab.
constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Return, 36, u'\r'},   {Qt::Key_Enter, 76, 0x03},       {Qt::Key_Tab, 48, u'\t'},
    {Qt::Key_Backtab, 48, 0x19},   {Qt::Key_Backspace, 51, 0x7F},   {Qt::Key_Escape, 53, 0x1B},
    {Qt::Key_Delete, 117, 0xF728}, {Qt::Key_Home, 115, 0xF729},     {Qt::Key_End, 119, 0xF72B},
    {Qt::Key_PageUp, 116, 0xF72C}, {Qt::Key_PageDown, 121, 0xF72D}, {Qt::Key_Left, 123, 0xF702},
    {Qt::Key_Right, 124, 0xF703},  {Qt::Key_Down, 125, 0xF701},     {Qt::Key_Up, 126, 0xF700},
    {Qt::Key_F1, 122, 0xF704},
};

}  // namespace

WindowCanvas::WindowCanvas(Window& window, QWidget* parent, DragBridge* drops)
    : QWidget(parent), window_(&window), drops_(drops) {
  setFocusPolicy(Qt::StrongFocus);
  // Without a bridge the canvas takes no drops, which is what lets the drag handlers use drops_
  // unchecked.
  setAcceptDrops(drops != nullptr);
  // Without tracking, Qt sends move events only while a button is held.
  setMouseTracking(false);
  // Qt does not clear the background before a paint, so the painter has to cover the whole region
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void WindowCanvas::paintEvent(QPaintEvent* e) {
  Window* w = window_.get();
  if (!w) return;
  QPainter painter(this);
  // Only what changed is painted; the backing store keeps the other pixels, and views wholly
  // outside the region are not drawn at all.
  painter.setClipRegion(e->region());
  cellLines_.beginPaint();
  // cellLines_ belongs to the canvas and outlives this painter, so laid-out cell text carries over
  // from one paint to the next.
  ViewPainter views(painter, *w, &cellLines_, &e->region());
  views.paint();
  lastCellsAsked_ = views.cellsAsked();
}

void WindowCanvas::postMouse(EventType type, const QPointF& at, Qt::KeyboardModifiers mods,
                             int clicks) {
  Window* w = window_.get();
  if (!w) return;
  Runtime& rt = Runtime::current();
  Event e;
  e.type = type;
  e.windowNumber = w->windowNumber();
  // Qt's position counts down from the canvas's top left; the model's counts up, so it is
  // converted before posting.
  const Point p = ViewPainter::toWindow(*w, at.x(), at.y());
  e.x = p.x;
  e.y = p.y;
  e.clickCount = clicks;
  e.modifierFlags = modelModifiers(mods);
  e.timestamp = rt.clock().monotonic();
  rt.eventSource().post(e);
}

void WindowCanvas::mousePressEvent(QMouseEvent* e) {
  const bool right = e->button() == Qt::RightButton;
  // Kept for mouseReleaseEvent, since Qt's release event does not say how many clicks its press
  // counted.
  pressClicks_ = 1;
  postMouse(right ? EventType::RightMouseDown : EventType::LeftMouseDown, e->position(),
            e->modifiers(), 1);
}

void WindowCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  const bool right = e->button() == Qt::RightButton;
  // The second press of a double click, and its release, count two clicks.
  pressClicks_ = 2;
  postMouse(right ? EventType::RightMouseDown : EventType::LeftMouseDown, e->position(),
            e->modifiers(), 2);
}

void WindowCanvas::mouseReleaseEvent(QMouseEvent* e) {
  const bool right = e->button() == Qt::RightButton;
  postMouse(right ? EventType::RightMouseUp : EventType::LeftMouseUp, e->position(), e->modifiers(),
            pressClicks_);
}

void WindowCanvas::mouseMoveEvent(QMouseEvent* e) {
  // Moves with only another button held post nothing.
  if (e->buttons() & Qt::LeftButton)
    postMouse(EventType::LeftMouseDragged, e->position(), e->modifiers(), 1);
}

bool WindowCanvas::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  // The help text of the view under the pointer, or of the nearest enclosing view with one.
  auto* help = static_cast<QHelpEvent*>(e);
  Window* w = window_.get();
  View* content = w ? w->contentView() : nullptr;
  const std::u16string* text = nullptr;
  if (content) {
    const Point p = ViewPainter::toWindow(*w, help->pos().x(), help->pos().y());
    // The climb starts at the deepest view hit and ends at the first that has a text. Each view is
    // asked in its own coordinates, and hidden ones are passed over.
    for (View* v = content->hitTest(p); v && !text; v = v->superview())
      if (!v->isHidden()) text = v->toolTipAtPoint(v->convertPointFrom(p, nullptr));
  }
  shownToolTip_ = text ? *text : std::u16string();
  if (text)
    QToolTip::showText(help->globalPos(), QString::fromStdU16String(*text), this);
  else
    QToolTip::hideText();
  return true;
}

void WindowCanvas::wheelEvent(QWheelEvent* e) {
  Window* w = window_.get();
  if (!w) return;
  Runtime& rt = Runtime::current();
  Event ev;
  ev.type = EventType::ScrollWheel;
  ev.windowNumber = w->windowNumber();
  const Point p = ViewPainter::toWindow(*w, e->position().x(), e->position().y());
  ev.x = p.x;
  ev.y = p.y;
  ev.modifierFlags = modelModifiers(e->modifiers());
  // Wheel steps of 120 eighths of a degree; positive turns away from the person (up).
  ev.deltaX = e->angleDelta().x() / 120.0;
  // One step of 120 gives 1.0; a finer device reporting 30 gives 0.25.
  ev.deltaY = e->angleDelta().y() / 120.0;
  ev.timestamp = rt.clock().monotonic();
  rt.eventSource().post(ev);
}

int WindowCanvas::toolkitKeyOf(char16_t modelCharacter) {
  for (const SpecialKey& s : kSpecialKeys)
    if (s.character == modelCharacter) return s.qtKey;
  return 0;
}

// Keys of the table come first, whatever text Qt gives them; other keys go by their text. When the
// result is false, out is left untouched.
bool WindowCanvas::modelKeyEvent(const QKeyEvent& k, Event& out) {
  const std::uint64_t mods = modelModifiers(k.modifiers());
  for (const SpecialKey& s : kSpecialKeys)
    if (s.qtKey == k.key()) {
      out = Event::keyDown(s.code, std::u16string(1, s.character), mods);
      return true;
    }
  QString chars = k.text();
  QString plain = chars;
  // Qt's text for a key held with Control is usually a control character or empty, so the
  // character is rebuilt from the key's code.
  if (mods & (CommandKeyMask | ControlKeyMask)) {
    // With the command key the model wants the key's own character, as a key equivalent.
    if (k.key() >= Qt::Key_Space && k.key() <= Qt::Key_AsciiTilde) {
      // Qt's codes for letters are the capitals, hence the lowering: Control+S gives "s", and
      // Control+Shift+S gives "S".
      plain = QString(QChar(k.key())).toLower();
      if (mods & ShiftKeyMask) plain = plain.toUpper();
      chars = plain;
    }
  }
  // A modifier pressed alone has no text and makes no event.
  if (chars.isEmpty()) return false;
  // Keys outside the table carry the code 0, so they are told apart by their characters.
  out = Event::keyDown(0, chars.toStdU16String(), mods);
  out.charactersIgnoringModifiers = plain.toStdU16String();
  return true;
}

void WindowCanvas::keyPressEvent(QKeyEvent* k) {
  Window* w = window_.get();
  Event e;
  if (!w || !modelKeyEvent(*k, e)) {
    // The base class ignores the key, which lets Qt offer it to the parent widget.
    QWidget::keyPressEvent(k);
    return;
  }
  Runtime& rt = Runtime::current();
  e.windowNumber = w->windowNumber();
  e.timestamp = rt.clock().monotonic();
  rt.eventSource().post(e);
}

// Because this refuses to move the focus, Tab and Backtab reach keyPressEvent like other keys.
bool WindowCanvas::focusNextPrevChild(bool) {
  // Tab belongs to the model's key-view loop.
  return false;
}

void WindowCanvas::dragEnterEvent(QDragEnterEvent* e) {
  drops_->dragMoved(*this, *e);
}

void WindowCanvas::dragMoveEvent(QDragMoveEvent* e) {
  drops_->dragMoved(*this, *e);
}

void WindowCanvas::dragLeaveEvent(QDragLeaveEvent*) {
  drops_->dragLeft();
}

void WindowCanvas::dropEvent(QDropEvent* e) {
  drops_->dropped(*this, *e);
}

void WindowCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Window* w = window_.get();
  // The host sets applyingModel_ while it resizes the canvas to the model; reporting that back
  // would change the frame it is just applying.
  if (!w || applyingModel_) return;
  const Rect content = w->contentRectForFrameRect(w->frame());
  const double width = e->size().width(), height = e->size().height();
  // The model's sizes may be fractional while a widget's are whole: a content width of 600.4 shown
  // as 600 is no resize.
  if (std::abs(content.width() - width) < 1 && std::abs(content.height() - height) < 1) return;
  // The top-left corner stays where it is, as when a person drags the lower-right corner.
  const Rect resized(content.minX(), content.maxY() - height, width, height);
  w->setFrame(w->frameRectForContentRect(resized));
}

}  // namespace pf::qt
