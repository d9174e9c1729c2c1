#pragma once

#include <cstdint>
#include <string>

namespace Controller {

// An item of a dynamic submenu; the command id 1 makes a separator.
struct dynamic_menu_item {
  std::int64_t id = 0;
  std::wstring title;
};

}  // namespace Controller
