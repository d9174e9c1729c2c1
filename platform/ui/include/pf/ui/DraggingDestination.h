#pragma once

#include "pf/ui/DraggingInfo.h"

namespace pf {

// A view that takes drops. The window's drop dispatch asks the deepest one under a drag:
// entered when the drag reaches it, updated as it moves over it, exited when it leaves,
// and, at the drop, whether it is ready and then to take the drag.
class DraggingDestination {
 public:
  virtual ~DraggingDestination() = default;
  virtual DragOperation draggingEntered(const DraggingInfo& info) = 0;
  virtual DragOperation draggingUpdated(const DraggingInfo& info) { return draggingEntered(info); }
  virtual void draggingExited(const DraggingInfo& info) {}
  virtual bool prepareForDragOperation(const DraggingInfo& info) {
    return draggingUpdated(info) != DragOperation::None;
  }
  virtual bool performDragOperation(const DraggingInfo& info) = 0;
};

}  // namespace pf
