#pragma once

#include "pf/Weak.h"
#include "pf/ui/DraggingInfo.h"

namespace pf {

class DraggingDestination;
struct Event;
class View;
class Window;

// A drag over the windows of this process, as a display (or a test) reports it: the
// deepest view under the drag that takes drops hears it enter, move and leave, and takes
// the drop; where no view takes drops, a window that takes them does. A table is such a view: its
// data source decides (TableView). One dispatch follows one drag.
class DropDispatch {
 public:
  // The drag is at info.location (window coordinates) over window: the destination there
  // is told it entered (the previous one, if another, that the drag left it) or moved.
  // The operation it allows.
  DragOperation draggingUpdated(Window& window, const DraggingInfo& info);
  // The drag left the windows, or ended without a drop.
  void draggingExited(const DraggingInfo& info);
  // The drop at info.location: the destination there takes it when it is ready for it.
  // Whether it took it.
  bool performDragOperation(Window& window, const DraggingInfo& info);

  // The view under a point of the window (window coordinates) that takes drops, or null.
  static View* destinationViewAt(Window& window, Point location);
  // A drag of ours ended: its source, when it is a DraggingSource, hears where and how.
  static void draggingEnded(Object* source, Point screenPoint, DragOperation operation);

 private:
  Weak<Object> target_;
};

// Starts a drag of the pasteboard's data from a view of ours, with the event that moved
// the mouse: the display carries it; headless nothing does, and the drag stays on the
// pasteboard for a scripted drop. Whether a display took it.
bool beginDraggingSession(View& source, Pasteboard& pasteboard, const Event& event);

}  // namespace pf
