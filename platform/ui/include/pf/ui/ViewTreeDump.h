#pragma once

#include <string>

namespace pf {

class View;
class Window;

// A window's or a view's tree as text, one line per view, depth first in subview order,
// indented two spaces per level:
//   <class> "<identifier>" <x> <y> <width> <height> [hidden] [title "..."|value "..."]
// Frames are in the superview's coordinates, in points (whole numbers without decimals).
// A window's dump starts with a line for the window itself (its frame and title). Tests
// compare layouts through it and the program prints it.
std::string dumpViewTree(const View& root);
std::string dumpWindow(const Window& window);

}  // namespace pf
