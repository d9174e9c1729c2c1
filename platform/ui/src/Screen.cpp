#include "pf/ui/Screen.h"

namespace pf {

const Screen& Screen::main() {
  static const Screen screen;  // stateless
  return screen;
}

}  // namespace pf
