#pragma once

#include <string>

#include "pf/NotificationObservation.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Geometry.h"

namespace pf {

class Panel;
class View;
class ViewController;
class Window;

// A small window beside a rectangle of a view, showing a view controller's view. A
// transient popover closes when its window gives up the keyboard; any closes when asked.
class Popover : public Object {
 public:
  enum class Behavior { ApplicationDefined, Transient };
  // The side of the rectangle the popover stands on.
  enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };
  static const std::string DidCloseNotification;

  Popover();
  ~Popover() override;

  // Held weakly: the content's controller usually owns its popover.
  ViewController* contentViewController() const { return content_.get(); }
  void setContentViewController(ViewController* controller) {
    content_ = Weak<ViewController>(controller);
  }
  // The content's size; none: the size of the content view.
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size) { contentSize_ = size; }
  Behavior behavior() const { return behavior_; }
  void setBehavior(Behavior behavior) { behavior_ = behavior; }

  // Shows the content in a window of its own beside the rectangle (in the view's
  // coordinates), which becomes key.
  void showRelativeToRect_ofView_preferredEdge(Rect rect, View& view, Edge edge);
  bool isShown() const;
  // The window that shows the content while it is shown.
  Window* window() const;
  // Closes it and posts DidCloseNotification.
  void performClose(Object* sender = nullptr);
  void close();

  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

 private:
  Weak<ViewController> content_;
  Ref<Panel> window_;
  Ref<NotificationObservation> resignObservation_;
  Size contentSize_;
  Behavior behavior_ = Behavior::Transient;
};

}  // namespace pf
