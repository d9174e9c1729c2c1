/*
 * Shows a view controller's view in a borderless panel beside a rectangle of another view. Showing
 * converts the rectangle to screen coordinates, places the panel by the chosen edge and makes it
 * key. A transient popover also watches for the panel losing key status and then closes. Each
 * showing makes a new panel, and close lets go of it, frees the content view and posts the
 * notification.
 */
#include "pf/ui/Popover.h"

#include <algorithm>
#include <cmath>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"
#include "pf/ui/Window.h"

namespace pf {

const std::string Popover::DidCloseNotification = "NSPopoverDidCloseNotification";

namespace {

// The gap between the popover and the rectangle it stands beside.
constexpr double kPopoverGap = 4;

// Borderless, and yet it takes the keyboard.
class PopoverPanel : public Panel {
 public:
  using Panel::Panel;
  bool canBecomeKeyWindow() const override { return true; }
};

}  // namespace

Popover::Popover() = default;

// Closes the panel directly rather than through close(), which would take a new reference to an
// object already being destroyed and post it in a notification.
Popover::~Popover() {
  resignObservation_ = nullptr;
  if (window_ && !window_->isClosed()) window_->close();
}

// Having a panel is not enough: it may have been hidden or closed by other means than close().
bool Popover::isShown() const {
  return window_ && window_->isVisible() && !window_->isClosed();
}

Window* Popover::window() const {
  return isShown() ? window_.get() : nullptr;
}

void Popover::showRelativeToRect_ofView_preferredEdge(Rect rect, View& view, Edge edge) {
  // The controller is held weakly by the popover, so it is locked for the whole showing. Without a
  // controller or a view nothing is shown.
  Ref<ViewController> controller = content_.lock();
  View* content = controller ? controller->view() : nullptr;
  if (!content) return;
  // A popover already on show is closed first, which posts its notification and frees the content
  // view for the new panel.
  if (isShown()) close();
  // The rectangle on the screen: its corners through the view's window.
  Point a = view.convertPointTo(rect.origin, nullptr);
  Point b = view.convertPointTo(Point{rect.maxX(), rect.maxY()}, nullptr);
  // Converting to nullptr gives window coordinates; adding the origin of the window's content area
  // turns them into screen coordinates.
  if (Window* host = view.window()) {
    const Rect inside = host->contentRectForFrameRect(host->frame());
    a = Point{a.x + inside.minX(), a.y + inside.minY()};
    b = Point{b.x + inside.minX(), b.y + inside.minY()};
  }
  // Conversion through a flipped view can swap the corners, so the smaller coordinates and
  // absolute differences keep the size positive.
  const Rect anchor(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                    std::abs(b.y - a.y));
  // The set size counts only if both sides are positive; otherwise the content's present frame
  // decides.
  const Size size =
      contentSize_.width > 0 && contentSize_.height > 0 ? contentSize_ : content->frame().size;
  Point origin;
  switch (edge) {
    case MinXEdge:
      origin = {anchor.minX() - kPopoverGap - size.width,
                (anchor.minY() + anchor.maxY()) / 2 - size.height / 2};
      break;
    case MaxXEdge:
      origin = {anchor.maxX() + kPopoverGap, (anchor.minY() + anchor.maxY()) / 2 - size.height / 2};
      break;
    case MinYEdge:
      origin = {(anchor.minX() + anchor.maxX()) / 2 - size.width / 2,
                anchor.minY() - kPopoverGap - size.height};
      break;
    // With the anchor at (100, 200) sized 40 by 20 and a popover of 200 by 100, x is 120 - 100 =
    // 20 and y is 220 + 4 = 224.
    case MaxYEdge:
      origin = {(anchor.minX() + anchor.maxX()) / 2 - size.width / 2, anchor.maxY() + kPopoverGap};
      break;
  }
  window_ = make<PopoverPanel>(Rect(origin, size), WindowStyleBorderless);
  window_->setLevel(PopUpMenuWindowLevel);
  content->setFrame(Rect(0, 0, size.width, size.height));
  window_->setContentView(Ref<View>(content));
  window_->makeKeyAndOrderFront(this);
  resignObservation_ = nullptr;
  if (behavior_ == Behavior::Transient) {
    // A weak reference, so that the observation the popover owns does not keep the popover itself
    // alive.
    Weak<Popover> self(this);
    resignObservation_ = NotificationCenter::defaultCenter().observe(
        Window::DidResignKeyNotification, Value(Ref<Object>(window_.get())),
        [self](const Notification&) {
          if (Ref<Popover> popover = self.lock()) popover->close();
        });
  }
}

void Popover::performClose(Object*) {
  close();
}

// Can be called repeatedly: without a panel it does nothing and posts nothing.
void Popover::close() {
  if (!window_) return;
  Ref<Popover> keep(this);
  resignObservation_ = nullptr;
  // window_ is emptied before the panel closes, so a nested call to close, such as one from the
  // panel losing key status, returns at once and the notification is posted once. Observers then
  // find isShown() false.
  Ref<Panel> closing = std::move(window_);
  window_ = nullptr;
  // The content view goes back to its controller for the next showing.
  closing->setContentView(nullptr);
  if (!closing->isClosed()) closing->close();
  NotificationCenter::defaultCenter().post(DidCloseNotification, Value(Ref<Object>(this)));
}

const MethodTable& Popover::classMethods() {
  static const auto t = MethodTable::of<Popover>(Object::classMethods())
                            .action("performClose:", &Popover::performClose);
  return t;
}

const MethodTable& Popover::methods() const {
  return classMethods();
}

}  // namespace pf
