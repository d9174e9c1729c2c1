#pragma once

#include "pf/ui/DraggingInfo.h"
#include "pf/ui/Geometry.h"

namespace pf {

// The object that started a drag: it says what a destination may do with it, and hears
// where and how the drag ended (none when nothing took it).
class DraggingSource {
 public:
  virtual ~DraggingSource() = default;
  // Copy only, in this process and outside alike.
  virtual DragOperation draggingSourceOperationMaskForLocal(bool local) {
    return DragOperation::Copy;
  }
  virtual void draggingSession_endedAtPoint_operation(Point screenPoint, DragOperation operation) {}
};

}  // namespace pf
