/*
 * Loads a controller's view from its nib on first request, links the two both ways, and names the
 * superview or the window as next responder.
 */
#include "pf/ui/ViewController.h"

#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace pf {

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
  if (view_ && view_->viewController() == this) view_->viewController_.reset();
}

View* ViewController::view() {
  if (!view_ && !loadTried_) {
    // Set before loading, so a view() call made while the nib loads returns the current pointer
    // rather than loading again, and a load that gave no view is not repeated.
    loadTried_ = true;
    Ref<ViewController> keep(this);
    loadView();
    if (view_) viewDidLoad();
  }
  return view_.get();
}

void ViewController::loadView() {
  if (nibName_.empty()) return;
  NibObjects objects = NibRegistry::shared().load(nibName_, *this);
  if (objects) nibObjects_ = std::move(objects.objects);
}

void ViewController::setView(const Ref<View>& view) {
  if (view == view_) return;
  if (view_ && view_->viewController() == this) view_->viewController_.reset();
  view_ = view;
  if (view_) {
    view_->viewController_ = Weak<ViewController>(this);
    loadTried_ = true;
  }
}

Responder* ViewController::nextResponder() const {
  if (!view_) return Responder::nextResponder();
  if (View* s = view_->superview()) return s;
  if (view_->contentOfWindow_) return view_->window();
  return Responder::nextResponder();
}

}  // namespace pf
