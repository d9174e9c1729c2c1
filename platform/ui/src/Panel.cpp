/*
 * Setting the floating flag also moves the window between floating and normal levels.
 */
#include "pf/ui/Panel.h"

namespace pf {

Panel::Panel(Rect contentRect, unsigned styleMask) : Window(contentRect, styleMask) {}

void Panel::setFloatingPanel(bool floating) {
  floating_ = floating;
  setLevel(floating ? FloatingWindowLevel : NormalWindowLevel);
}

}  // namespace pf
