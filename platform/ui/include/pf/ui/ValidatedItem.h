#pragma once

#include "pf/Selector.h"

namespace pf {

// What validation sees of a menu item or toolbar item. A validator is entered in its
// class's method table as
//   "validateMenuItem:"           bool(pf::MenuItem&)      (may retitle or check the item)
//   "validateToolbarItem:"        bool(pf::ToolbarItem&)
//   "validateUserInterfaceItem:"  bool(pf::ValidatedItem&)
class ValidatedItem {
 public:
  virtual ~ValidatedItem() = default;
  virtual Selector action() const = 0;
  virtual long tag() const = 0;
};

}  // namespace pf
