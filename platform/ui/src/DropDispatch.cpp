/*
 * Routes drag and drop calls to the view or window under the pointer. A weak target_ remembers who
 * received the last call, and comparing it with the current destination decides between entered,
 * updated and exited. The drop itself goes through the same step once more before it is performed.
 */
#include "pf/ui/DropDispatch.h"

#include "pf/ui/DraggingDestination.h"
#include "pf/ui/DraggingSource.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace pf {

namespace {

// Gives null both for a null target and for one that does not take drops.
DraggingDestination* destinationOf(Object* target) {
  return dynamic_cast<DraggingDestination*>(target);
}

// The view there that takes drops, else the window itself when it takes them.
Object* destinationAt(Window& window, Point location) {
  if (View* view = DropDispatch::destinationViewAt(window, location)) return view;
  return destinationOf(&window) ? &window : nullptr;
}

}  // namespace

View* DropDispatch::destinationViewAt(Window& window, Point location) {
  View* content = window.contentView();
  // A drag over a view that takes no drops goes to the nearest enclosing one that does.
  for (View* v = content ? content->hitTest(location) : nullptr; v; v = v->superview())
    if (destinationOf(v)) return v;
  return nullptr;
}

DragOperation DropDispatch::draggingUpdated(Window& window, const DraggingInfo& info) {
  // Strong references keep both objects alive while their drag callbacks run.
  Ref<Object> view(destinationAt(window, info.location));
  Ref<Object> previous = target_.lock();
  if (previous != view) {
    // The old destination hears of the exit before the new one is entered. If it has been
    // destroyed in the meantime, lock() gives null and just the entry is sent.
    if (previous) destinationOf(previous.get())->draggingExited(info);
    target_ = Weak<Object>(view.get());
    return view ? destinationOf(view.get())->draggingEntered(info) : DragOperation::None;
  }
  return view ? destinationOf(view.get())->draggingUpdated(info) : DragOperation::None;
}

void DropDispatch::draggingExited(const DraggingInfo& info) {
  Ref<Object> previous = target_.lock();
  // Forgotten before the callback, so a nested call does not send a second exit.
  target_ = Weak<Object>();
  if (previous) destinationOf(previous.get())->draggingExited(info);
}

bool DropDispatch::performDragOperation(Window& window, const DraggingInfo& info) {
  // The drop is asked where it lands, whatever the last move reported.
  if (draggingUpdated(window, info) == DragOperation::None) {
    // A refused drop still ends with an exit, so a destination that was entered can undo its
    // highlighting.
    draggingExited(info);
    return false;
  }
  Ref<Object> view = target_.lock();
  // Cleared before the drop, so the next drag starts with a fresh draggingEntered even over the
  // same view.
  target_ = Weak<Object>();
  DraggingDestination* destination = view ? destinationOf(view.get()) : nullptr;
  // A refusal in prepareForDragOperation stops the drop, and performDragOperation is not called.
  return destination && destination->prepareForDragOperation(info) &&
         destination->performDragOperation(info);
}

void DropDispatch::draggingEnded(Object* source, Point screenPoint, DragOperation operation) {
  // The source may let go of itself when told that the session ended.
  Ref<Object> keep(source);
  if (auto* s = dynamic_cast<DraggingSource*>(source))
    s->draggingSession_endedAtPoint_operation(screenPoint, operation);
}

bool beginDraggingSession(View& source, Pasteboard& pasteboard, const Event& event) {
  RenderHook* hook = RenderHook::current();
  // Without a render hook no drag can start, and the caller gets false.
  return hook && hook->beginDraggingSession(source, pasteboard, event);
}

}  // namespace pf
