/*
 * Loads a window from a nib on first request, shows it, and ties it to a document. window() runs
 * the load once, with hooks before and after; setWindow links controller and window both ways and
 * takes the title from the document. When the window closes it calls windowDidClose, which either
 * closes the document or only leaves it.
 */
#include "pf/ui/WindowController.h"

#include "pf/MethodTable.h"
#include "pf/ui/Document.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace pf {

WindowController::WindowController(std::string windowNibName, Object* owner)
    : nibName_(std::move(windowNibName)), owner_(owner), ownerIsSelf_(owner == nullptr) {}

WindowController::WindowController(const Ref<Window>& window) {
  loadTried_ = true;
  setWindow(window);
}

WindowController::~WindowController() {
  if (window_ && window_->windowController() == this) window_->setWindowController(nullptr);
}

Window* WindowController::window() {
  if (!window_ && !loadTried_ && !nibName_.empty()) {
    // Set before the hooks, so a nested window() call from them does not start a second load.
    loadTried_ = true;
    Ref<WindowController> keep(this);
    windowWillLoad();
    loadWindow();
    if (window_) {
      windowDidLoad();
      if (Document* d = document()) d->windowControllerDidLoadNib(*this);
    }
  }
  return window_.get();
}

void WindowController::loadWindow() {
  // ownerIsSelf_ tells an owner that was not given, where the controller stands in, from one whose
  // pointer is now null, where nothing is loaded.
  Object* owner = ownerIsSelf_ ? this : owner_.get();
  if (!owner) return;
  NibObjects objects = NibRegistry::shared().load(nibName_, *owner);
  if (objects) nibObjects_ = std::move(objects.objects);
}

void WindowController::setWindow(const Ref<Window>& window) {
  if (window == window_) return;
  if (window_ && window_->windowController() == this) window_->setWindowController(nullptr);
  window_ = window;
  if (window_) {
    window_->setWindowController(this);
    loadTried_ = true;
    synchronizeWindowTitleWithDocumentName();
  }
}

Document* WindowController::document() const {
  return document_.get();
}

void WindowController::setDocument(Document* document) {
  document_ = Weak<Document>(document);
  if (window_) synchronizeWindowTitleWithDocumentName();
}

void WindowController::synchronizeWindowTitleWithDocumentName() {
  Document* d = document();
  if (!d || !window_) return;
  window_->setTitle(windowTitleForDocumentDisplayName(d->displayName()));
}

void WindowController::showWindow(Object*) {
  Ref<WindowController> keep(this);
  Window* w = window();
  if (!w) return;
  Ref<Window> hold(w);
  if (w->canBecomeKeyWindow()) {
    w->makeKeyAndOrderFront();
  } else {
    w->orderFront();
  }
}

void WindowController::close() {
  if (window_) window_->close();
}

void WindowController::windowDidClose(Window& w) {
  // Closing the document or leaving it may drop the last reference to this controller, hence the
  // hold.
  Ref<WindowController> keep(this);
  Ref<Document> doc(document());
  if (!doc) return;
  // The document closes with its last window, or with any window when shouldCloseDocument_ is set;
  // otherwise this controller just leaves.
  if (shouldCloseDocument_ || doc->windowControllers().size() <= 1) {
    doc->close();
  } else {
    doc->removeWindowController(this);
  }
}

const MethodTable& WindowController::classMethods() {
  static const auto t = MethodTable::of<WindowController>(Responder::classMethods())
                            .action("showWindow:", &WindowController::showWindow);
  return t;
}

const MethodTable& WindowController::methods() const {
  return classMethods();
}

}  // namespace pf
