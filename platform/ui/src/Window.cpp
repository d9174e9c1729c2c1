/*
 * Keeps a window's frame, content view, focus, sheets and full-screen state, and routes events to
 * its views. The shared Application holds the window order and the key and main windows, so
 * requests for those go there; becomeKeyWindow and its siblings then tell the delegate and the
 * notification center. Zoom and full screen set their frames through setFrame, which resizes the
 * content view and reports the change. Methods that call out to delegates or views often hold a
 * reference to the window, since such a call may release it.
 */
#include "pf/ui/Window.h"

#include <algorithm>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/Screen.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/View.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

const std::string Window::WillCloseNotification = "NSWindowWillCloseNotification";
const std::string Window::DidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
const std::string Window::DidResignKeyNotification = "NSWindowDidResignKeyNotification";
const std::string Window::DidBecomeMainNotification = "NSWindowDidBecomeMainNotification";
const std::string Window::DidResignMainNotification = "NSWindowDidResignMainNotification";
const std::string Window::WillEnterFullScreenNotification =
    "NSWindowWillEnterFullScreenNotification";
const std::string Window::WillExitFullScreenNotification = "NSWindowWillExitFullScreenNotification";

Window::Window(Rect contentRect, unsigned styleMask)
    : number_(Application::shared().registerWindow(*this)), styleMask_(styleMask) {
  frame_ = frameRectForContentRect(contentRect);
  contentView_ = make<View>(Rect(0, 0, contentRect.width(), contentRect.height()));
  // The flag marks the view as the window's root; ViewController::nextResponder reads it to
  // continue the responder chain at the window.
  contentView_->contentOfWindow_ = true;
  contentView_->moveToWindow(this);
  notifyChange(*this, Change::Created);
}

Window::~Window() {
  if (Application* app = Application::sharedIfAny()) app->forgetWindow(*this);
  // The content view may outlive the window through other references, so its flag is cleared.
  if (contentView_) contentView_->contentOfWindow_ = false;
  notifyChange(*this, Change::Destroyed);
}

// Inverse of frameRectForContentRect. The bar is taken from the height only and minY stays, so
// with y growing upward the bar lies along the top. The height stops at 0 for a frame shorter than
// the bar.
Rect Window::contentRectForFrameRect(const Rect& frame) const {
  // The title bar hides while the window fills the screen.
  double bar = (styleMask_ & WindowStyleTitled) && !isFullScreen() ? TitleBarHeight : 0;
  return Rect(frame.minX(), frame.minY(), frame.width(), std::max(0.0, frame.height() - bar));
}

Rect Window::frameRectForContentRect(const Rect& content) const {
  double bar = (styleMask_ & WindowStyleTitled) && !isFullScreen() ? TitleBarHeight : 0;
  return Rect(content.minX(), content.minY(), content.width(), content.height() + bar);
}

// The minimum size is applied before the comparison, so a request below it can turn out equal to
// the current frame and change nothing. With a minimum of 200 by 100, a 150 by 300 request gives
// 200 by 300.
void Window::setFrame(const Rect& proposed) {
  Rect frame = proposed;
  frame.size.width = std::max(frame.size.width, minSize_.width);
  frame.size.height = std::max(frame.size.height, minSize_.height);
  if (frame == frame_) return;
  frame_ = frame;
  Rect content = contentRectForFrameRect(frame);
  if (contentView_) contentView_->setFrame(Rect(0, 0, content.width(), content.height()));
  notifyChange(*this, Change::Frame);
}

// Links the two windows with weak references, so neither keeps the other alive, and centres the
// sheet with its top at the parent's content top. A 400-wide sheet on an 800-wide content at x 100
// goes to x 300.
void Window::beginSheet(Window& sheet) {
  attachedSheet_ = Weak<Window>(&sheet);
  sheet.sheetParent_ = Weak<Window>(this);
  const Rect content = contentRectForFrameRect(frame_);
  const Rect own = sheet.frame();
  sheet.setFrameOrigin(
      Point{content.minX() + (content.width() - own.width()) / 2, content.maxY() - own.height()});
  notifyChange(sheet, Change::Frame);
}

void Window::endSheet(Window& sheet) {
  if (attachedSheet_.get() == &sheet) attachedSheet_ = Weak<Window>();
  if (sheet.sheetParent_.get() == this) sheet.sheetParent_ = Weak<Window>();
}

void Window::setMinSize(Size size) {
  minSize_ = size;
  // setFrame applies the new minimum itself, so passing the current frame is enough to grow it;
  // the origin stays.
  if (frame_.width() < size.width || frame_.height() < size.height) setFrame(frame_);
}

void Window::setFrameTopLeftPoint(Point topLeft) {
  setFrame(Rect(topLeft.x, topLeft.y - frame_.height(), frame_.width(), frame_.height()));
}

void Window::center() {
  Rect vf = Screen::main().visibleFrame();
  double x = vf.minX() + (vf.width() - frame_.width()) / 2;
  double space = vf.height() - frame_.height();
  double y = vf.minY() + space * 2 / 3;  // twice the space below as above
  setFrameOrigin(Point{x, y});
}

void Window::setTitle(const String& title) {
  if (title == title_) return;
  title_ = title;
  notifyChange(*this, Change::Title);
}

void Window::setLevel(long level) {
  if (level == level_) return;
  level_ = level;
  notifyChange(*this, Change::Level);
  if (visible_) Application::shared().orderWindow(*this, true);
}

void Window::setVisible(bool visible) {
  visible_ = visible;
  // Showing clears closed_, so a window closed earlier can be closed again and post its
  // notification again.
  if (visible) closed_ = false;
}

void Window::orderFront(Object*) {
  ui_detail::requireMainThread("Window::orderFront");
  Application::shared().orderWindow(*this, true);
}

void Window::orderBack(Object*) {
  ui_detail::requireMainThread("Window::orderBack");
  Application::shared().orderWindow(*this, false);
}

void Window::orderOut(Object*) {
  ui_detail::requireMainThread("Window::orderOut");
  Application::shared().removeFromOrder(*this);
}

// The window must be visible before it can become key or main: both calls return early while
// visible_ is false, so orderFront() comes first.
void Window::makeKeyAndOrderFront(Object*) {
  Ref<Window> keep(this);
  orderFront();
  makeKeyWindow();
  makeMainWindow();
}

void Window::makeKeyWindow() {
  if (!visible_ || !canBecomeKeyWindow()) return;
  Application::shared().setKeyWindow(this);
}

void Window::makeMainWindow() {
  if (!visible_ || !canBecomeMainWindow()) return;
  Application::shared().setMainWindow(this);
}

bool Window::isKeyWindow() const {
  Application* app = Application::sharedIfAny();
  return app && app->keyWindow() == this;
}

bool Window::isMainWindow() const {
  Application* app = Application::sharedIfAny();
  return app && app->mainWindow() == this;
}

bool Window::canBecomeKeyWindow() const {
  return (styleMask_ & WindowStyleTitled) != 0;
}

bool Window::canBecomeMainWindow() const {
  return (styleMask_ & WindowStyleTitled) != 0;
}

void Window::setContentView(const Ref<View>& view) {
  if (view == contentView_) return;
  if (contentView_) {
    contentView_->contentOfWindow_ = false;
    contentView_->moveToWindow(nullptr);
  }
  // A copy, since the caller's reference could be the very one the superview holds and drops in
  // removeFromSuperview.
  Ref<View> v = view;
  if (v) {
    v->removeFromSuperview();
    Rect content = contentRectForFrameRect(frame_);
    v->setFrame(Rect(0, 0, content.width(), content.height()));
  }
  contentView_ = v;
  if (contentView_) {
    contentView_->contentOfWindow_ = true;
    contentView_->moveToWindow(this);
  }
  notifyChange(*this, Change::Subviews);
}

Responder* Window::firstResponder() const {
  if (Responder* r = firstResponder_.get()) return r;
  return const_cast<Window*>(this);
}

// Changes the focus by asking in turn: the new responder must accept, the old one must resign,
// then the new one must become first. Refusal at the first two steps leaves the focus where it
// was; refusal at the last gives it to the window. A null responder means the window itself,
// stored as an empty weak reference, which firstResponder() reads back as the window.
bool Window::makeFirstResponder(Responder* responder) {
  Responder* current = firstResponder();
  if (!responder) responder = this;
  if (responder == current) return true;
  if (responder != this && !responder->acceptsFirstResponder()) return false;
  if (current != this && !current->resignFirstResponder()) return false;
  if (responder != this && !responder->becomeFirstResponder()) {
    firstResponder_.reset();  // the old one has let go: the window holds the focus
    return false;
  }
  firstResponder_ = responder == this ? Weak<Responder>() : Weak<Responder>(responder);
  notifyChange(*this, Change::Selection);
  return true;
}

// Drops the focus if it lies within the leaving subtree, without asking the responder to resign;
// the window then answers as first responder.
void Window::viewLeaving(View& view) {
  auto* v = dynamic_cast<View*>(firstResponder_.get());
  if (v && v->isDescendantOf(view)) firstResponder_.reset();
}

WindowController* Window::windowController() const {
  return windowController_.get();
}

void Window::setWindowController(WindowController* wc) {
  windowController_ = Weak<WindowController>(wc);
}

void Window::setToolbar(const Ref<Toolbar>& toolbar) {
  if (toolbar_) toolbar_->setWindow(nullptr);
  toolbar_ = toolbar;
  if (toolbar_) toolbar_->setWindow(this);
  notifyChange(*this, Change::Toolbar);
}

bool Window::carriesMainMenu() const {
  if (carriesMainMenu_) return *carriesMainMenu_;
  WindowController* wc = windowController();
  return wc && wc->document();
}

void Window::setCarriesMainMenu(bool carries) {
  // carriesMainMenu_ is an optional, so false set for the first time differs from unset and is
  // still recorded and announced.
  if (carriesMainMenu_ == carries) return;
  carriesMainMenu_ = carries;
  notifyChange(*this, Change::Menu);
}

void Window::setDocumentEdited(bool edited) {
  if (edited == edited_) return;
  edited_ = edited;
  notifyChange(*this, Change::Edited);
}

// The delegate hears first, through the method that matches the name, then the notification
// center, both with the same notification object carrying the window.
void Window::post(const std::string& name) {
  auto n = Notification::make(name, Value(Ref<Object>(this)));
  if (auto* d = dynamic_cast<WindowDelegate*>(delegate())) {
    if (name == WillCloseNotification) d->windowWillClose(*n);
    if (name == DidBecomeKeyNotification) d->windowDidBecomeKey(*n);
    if (name == DidResignKeyNotification) d->windowDidResignKey(*n);
    if (name == DidBecomeMainNotification) d->windowDidBecomeMain(*n);
    if (name == DidResignMainNotification) d->windowDidResignMain(*n);
    if (name == WillEnterFullScreenNotification) d->windowWillEnterFullScreen(*n);
    if (name == WillExitFullScreenNotification) d->windowWillExitFullScreen(*n);
  }
  NotificationCenter::defaultCenter().post(n);
}

void Window::becomeKeyWindow() {
  notifyChange(*this, Change::Key);
  post(DidBecomeKeyNotification);
}

void Window::resignKeyWindow() {
  notifyChange(*this, Change::Key);
  post(DidResignKeyNotification);
}

void Window::becomeMainWindow() {
  notifyChange(*this, Change::Main);
  post(DidBecomeMainNotification);
}

void Window::resignMainWindow() {
  notifyChange(*this, Change::Main);
  post(DidResignMainNotification);
}

namespace {

Rect standardFrameOf(Window& window) {
  const Rect screen = Screen::main().visibleFrame();
  if (auto* d = dynamic_cast<WindowDelegate*>(window.delegate()))
    if (std::optional<Rect> theirs = d->windowWillUseStandardFrame_defaultFrame(window, screen))
      return *theirs;
  return screen;
}

}  // namespace

bool Window::isZoomed() const {
  return !isFullScreen() && (styleMask_ & WindowStyleResizable) &&
         frame_ == standardFrameOf(const_cast<Window&>(*this));
}

void Window::performZoom(Object* sender) {
  if (!(styleMask_ & WindowStyleResizable) || isFullScreen()) {
    Application::shared().beep();
    return;
  }
  zoom(sender);
}

// Toggles between the standard frame and the one saved before zooming. If the window already has
// the standard frame and userFrame_ is set, it goes back and clears the saved frame; otherwise the
// current frame is saved. A window at the standard frame with nothing saved stays there but
// records that frame.
void Window::zoom(Object*) {
  if (!(styleMask_ & WindowStyleResizable) || isFullScreen()) return;
  Ref<Window> keep(this);
  const Rect standard = standardFrameOf(*this);
  if (frame_ == standard && userFrame_) {
    const Rect back = *userFrame_;
    userFrame_.reset();
    setFrame(back);
    return;
  }
  userFrame_ = frame_;
  setFrame(standard);
}

void Window::toggleFullScreen(Object*) {
  Ref<Window> keep(this);
  if (!isFullScreen()) {
    if (!(styleMask_ & WindowStyleResizable)) return;
    unsigned options = PresentationFullScreen | PresentationAutoHideMenuBar;
    if (auto* d = dynamic_cast<WindowDelegate*>(delegate()))
      if (std::optional<unsigned> theirs =
              d->window_willUseFullScreenPresentationOptions(*this, options))
        options = *theirs;
    // Posted before the frame, options and style change, so the delegate and observers still see
    // the windowed state.
    post(WillEnterFullScreenNotification);
    windowedFrame_ = frame_;
    presentationOptions_ = options;
    // Set before setFrame, because contentRectForFrameRect reads the flag to leave out the title
    // bar.
    styleMask_ |= WindowStyleFullScreen;
    // The frame is the same size with the title bar gone: the content grows by the bar.
    frame_ = Rect();
    setFrame(Screen::main().frame());
    return;
  }
  post(WillExitFullScreenNotification);
  styleMask_ &= ~static_cast<unsigned>(WindowStyleFullScreen);
  presentationOptions_ = 0;
  // Without a saved frame the window takes the screen's visible area; the style flag is already
  // cleared, so the computed frame includes the title bar.
  const Rect back = windowedFrame_.value_or(frameRectForContentRect(Screen::main().visibleFrame()));
  windowedFrame_.reset();
  // Clears the frame so that setFrame does not return early when the restored frame equals the
  // full-screen one; the content still has to shrink by the title bar.
  frame_ = Rect();
  setFrame(back);
}

void Window::performClose(Object*) {
  if (!(styleMask_ & WindowStyleClosable)) {
    Application::shared().beep();
    return;
  }
  Ref<Window> keep(this);
  if (auto* d = dynamic_cast<WindowDelegate*>(delegate())) {
    // windowShouldClose may give no answer; only an explicit false stops the close.
    if (auto ok = d->windowShouldClose(*this); ok && !*ok) return;
  }
  close();
}

void Window::close() {
  // closing_ stops a nested close() from the notification handlers, and closed_ stops a second one
  // until the window is shown again. The controller is told last, with the window already out of
  // the order, since its windowDidClose may close the document.
  if (closing_ || closed_) return;
  ui_detail::requireMainThread("Window::close");
  Ref<Window> keep(this);
  closing_ = true;
  post(WillCloseNotification);
  orderOut();
  closed_ = true;
  closing_ = false;
  if (WindowController* wc = windowController()) wc->windowDidClose(*this);
}

void Window::update() {
  if (toolbar_) toolbar_->validateVisibleItems();
}

void Window::sendEvent(const Event& e) {
  Ref<Window> keep(this);
  auto viewAt = [&]() -> View* {
    return contentView_ ? contentView_->hitTest(Point{e.x, e.y}) : nullptr;
  };
  switch (e.type) {
    case EventType::KeyDown:
      firstResponder()->keyDown(e);
      break;
    case EventType::KeyUp:
      firstResponder()->keyUp(e);
      break;
    case EventType::LeftMouseDown: {
      // A press on a window that is not key brings it forward first; the hit test follows, so it
      // sees any changes made on the way.
      if (!isKeyWindow() && canBecomeKeyWindow()) makeKeyAndOrderFront();
      View* v = viewAt();
      // Remembered weakly, so a view that goes away during the press leaves an empty target and
      // the later events fall back to a hit test.
      mouseTarget_ = Weak<View>(v);
      if (!v) {
        mouseDown(e);
        break;
      }
      Ref<View> hold(v);
      if (v->acceptsFirstResponder()) (void)makeFirstResponder(v);
      v->mouseDown(e);
      break;
    }
    case EventType::LeftMouseUp:
    case EventType::LeftMouseDragged: {
      // The view that took the press follows the drag and gets the release.
      View* v = mouseTarget_.get();
      if (!v) v = viewAt();
      Ref<View> hold(v);
      Responder* r = v ? static_cast<Responder*>(v) : this;
      if (e.type == EventType::LeftMouseUp) {
        mouseTarget_.reset();
        r->mouseUp(e);
      } else {
        r->mouseDragged(e);
      }
      break;
    }
    case EventType::RightMouseDown: {
      View* v = viewAt();
      Ref<View> hold(v);
      (v ? static_cast<Responder*>(v) : this)->rightMouseDown(e);
      break;
    }
    case EventType::ScrollWheel: {
      View* v = viewAt();
      Ref<View> hold(v);
      if (v) v->scrollWheel(e);
      break;
    }
    default:
      break;
  }
}

// Offers the key to each shown view in visit order; after the first that takes it, the rest are
// skipped though the visit still runs on.
bool Window::performKeyEquivalent(const Event& e) {
  if (!contentView_) return false;
  bool handled = false;
  contentView_->visit([&](View& v) {
    if (handled || v.isHiddenOrHasHiddenAncestor()) return;
    handled = v.performKeyEquivalent(e);
  });
  return handled;
}

void Window::keyDown(const Event& e) {
  if (e.modifierFlags & (CommandKeyMask | ControlKeyMask)) {
    Responder::keyDown(e);
    return;
  }
  if (performKeyEquivalent(e)) return;
  Responder::keyDown(e);
}

std::vector<Button*> Window::buttons() const {
  std::vector<Button*> out;
  if (contentView_)
    contentView_->visit([&](View& v) {
      if (auto* b = dynamic_cast<Button*>(&v)) out.push_back(b);
    });
  return out;
}

Button* Window::defaultButton() const {
  for (Button* b : buttons())
    if (b->keyEquivalent() == u"\r" && b->isEnabled() && !b->isHiddenOrHasHiddenAncestor())
      return b;
  return nullptr;
}

const MethodTable& Window::classMethods() {
  static const auto t = MethodTable::of<Window>(Responder::classMethods())
                            .action("performClose:", &Window::performClose)
                            .action("orderFront:", &Window::orderFront)
                            .action("orderBack:", &Window::orderBack)
                            .action("orderOut:", &Window::orderOut)
                            .action("makeKeyAndOrderFront:", &Window::makeKeyAndOrderFront)
                            .action("undo:", &Window::undo)
                            .action("redo:", &Window::redo)
                            .action("performZoom:", &Window::performZoom)
                            .action("zoom:", &Window::zoom)
                            .action("toggleFullScreen:", &Window::toggleFullScreen)
                            .method("validateMenuItem:", &Window::validateMenuItem);
  return t;
}

// The delegate's editor takes priority. Otherwise the window makes one on demand and reuses it;
// with create false the result is null if none exists yet.
TextView* Window::fieldEditor_forObject(bool create, Object* object) {
  Ref<Object> d = delegate_.lock();
  if (auto* wd = dynamic_cast<WindowDelegate*>(d.get()))
    if (TextView* theirs = wd->windowWillReturnFieldEditor_toObject(*this, object)) return theirs;
  if (!fieldEditor_ && create) {
    fieldEditor_ = make<TextView>();
    fieldEditor_->setFieldEditor(true);
  }
  return fieldEditor_.get();
}

// Holding the delegate keeps it alive while it answers. Its manager wins; otherwise one is made on
// first use, so undo() and redo() can use the result without a null test.
UndoManager* Window::undoManager() {
  Ref<Object> d = delegate_.lock();
  if (auto* wd = dynamic_cast<WindowDelegate*>(d.get()))
    if (UndoManager* theirs = wd->windowWillReturnUndoManager(*this)) return theirs;
  if (!undoManager_) undoManager_ = make<UndoManager>();
  return undoManager_.get();
}

void Window::undo(Object*) {
  Ref<Window> keep(this);
  undoManager()->undo();
}

void Window::redo(Object*) {
  Ref<Window> keep(this);
  undoManager()->redo();
}

// Updates the item's title as well as its state: undo and redo take theirs from the manager, and
// full screen names the direction. Actions not listed stay enabled.
bool Window::validateMenuItem(MenuItem& item) {
  const std::string& action = item.action().text();
  if (action == "undo:") {
    UndoManager* manager = undoManager();
    item.setTitle(manager->undoMenuItemTitle());
    return manager->canUndo();
  }
  if (action == "redo:") {
    UndoManager* manager = undoManager();
    item.setTitle(manager->redoMenuItemTitle());
    return manager->canRedo();
  }
  if (action == "toggleFullScreen:") {
    item.setTitle(String(isFullScreen() ? u"Exit Full Screen" : u"Enter Full Screen"));
    return (styleMask_ & WindowStyleResizable) != 0;
  }
  if (action == "performZoom:" || action == "zoom:")
    return (styleMask_ & WindowStyleResizable) != 0 && !isFullScreen();
  return true;
}

const MethodTable& Window::methods() const {
  return classMethods();
}

namespace {

// A view the key-view walk may stop at: one that takes the focus and is shown.
bool takesKeyFocus(const View& v) {
  return v.acceptsFirstResponder() && !v.isHiddenOrHasHiddenAncestor();
}

}  // namespace

bool Window::selectNextKeyView(Object*) {
  // When the window itself holds the focus the cast gives null, so without a focused view the walk
  // does not start.
  auto* current = dynamic_cast<View*>(firstResponder());
  if (!current) return false;
  // Views that do not take the focus are passed over; a loop of such views ends the walk.
  std::vector<const View*> seen;
  for (View* next = current->nextKeyView(); next && next != current; next = next->nextKeyView()) {
    if (std::find(seen.begin(), seen.end(), next) != seen.end()) return false;
    seen.push_back(next);
    if (takesKeyFocus(*next)) return makeFirstResponder(next);
  }
  return false;
}

bool Window::selectPreviousKeyView(Object*) {
  auto* current = dynamic_cast<View*>(firstResponder());
  if (!current || !contentView()) return false;
  // Key views link only forward, so the previous one is found by searching the tree for a view
  // whose nextKeyView is the given one; the first found wins and a self link is ignored. With A to
  // B to C, the previous of C is B.
  const auto previousOf = [&](const View* of) {
    View* previous = nullptr;
    contentView()->visit([&](View& v) {
      if (!previous && v.nextKeyView() == of && &v != of) previous = &v;
    });
    return previous;
  };
  std::vector<const View*> seen;
  for (View* previous = previousOf(current); previous && previous != current;
       previous = previousOf(previous)) {
    if (std::find(seen.begin(), seen.end(), previous) != seen.end()) return false;
    seen.push_back(previous);
    if (takesKeyFocus(*previous)) return makeFirstResponder(previous);
  }
  return false;
}

}  // namespace pf
