/*
 * Finds a command's row by scanning the constant table in order, so the returned pointers stay
 * valid while the program runs.
 */
#include "app/core/Controllers/ControllerCommands.h"

namespace Controller {

const ControllerCommand* FindCommand(std::int64_t menuId) {
  for (const ControllerCommand& c : ControllerCommands())
    if (c.menuId == menuId) return &c;
  return nullptr;
}

const ControllerCommand* FindCommand(std::string_view selector) {
  // A null selector must not reach the string_view comparison.
  for (const ControllerCommand& c : ControllerCommands())
    if (c.selector && selector == c.selector) return &c;
  return nullptr;
}

}  // namespace Controller
