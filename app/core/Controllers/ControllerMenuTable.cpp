/*
 * Maps a menu action, given as its selector's handle, to a menu id through a list built from the
 * command table.
 */
#include "app/core/Controllers/ControllerMenuTable.h"

#include <utility>
#include <vector>

#include "app/core/Controllers/ControllerCommands.h"
#include "pf/Selector.h"

std::int64_t GCU_ConvertMenuID(std::uint64_t action) {
  // Built on the first call and kept; rows without a selector have no action to match.
  static const std::vector<std::pair<std::uint64_t, std::int64_t>> handles = [] {
    std::vector<std::pair<std::uint64_t, std::int64_t>> v;
    for (const Controller::ControllerCommand& c : Controller::ControllerCommands())
      if (c.selector) v.emplace_back(MenuActionHandle(pf::Selector(c.selector)), c.menuId);
    return v;
  }();
  for (const auto& [handle, menuId] : handles) {
    // Only handles are compared, so this relies on pf::Selector giving equal names the same
    // handle.
    if (handle == action) return menuId;
  }
  return Controller::MenuId::kNone;
}

std::uint64_t MenuActionHandle(const pf::Selector& action) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(action.handle()));
}
