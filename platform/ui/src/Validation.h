#pragma once

#include "pf/Object.h"
#include "pf/Selector.h"

namespace pf {
class MenuItem;
class ToolbarItem;
class ValidatedItem;
}  // namespace pf

namespace pf::ui_detail {

// The validators a target may answer, asked in this order; true when the target has
// none of them (an item whose target responds is enabled).
bool askMenuItemValidators(Object& target, MenuItem& item);
bool askToolbarItemValidators(Object& target, ToolbarItem& item);

}  // namespace pf::ui_detail
