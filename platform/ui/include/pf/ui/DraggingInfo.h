#pragma once

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/Pasteboard.h"

namespace pf {

// What a drop target may do with a drag.
enum class DragOperation { None = 0, Copy = 1 };

// Where a table takes a drop: on a row, or in the gap above it.
enum class TableViewDropOperation { On = 0, Above = 1 };

// A drag as its destination sees it: the pasteboard that carries it, the object that
// started it when that lives in this process (none for a drag from another program),
// and where it is over the destination.
struct DraggingInfo {
  Ref<Pasteboard> pasteboard;
  Weak<Object> source;
  Point location;
};

}  // namespace pf
