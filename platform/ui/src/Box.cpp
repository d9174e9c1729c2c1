#include "pf/ui/Box.h"

namespace pf {

Box::Box(Rect frame) : View(frame), borderColor_(Color::blackColor()) {}

}  // namespace pf
