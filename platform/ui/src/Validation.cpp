/*
 * Asks an action's target whether a menu or toolbar item should be enabled. Each function tries
 * the selector specific to its kind of item first, then the general one, which receives the item
 * as a ValidatedItem, and answers true if the target has neither. Selectors are built once, on
 * first use.
 */
#include "platform/ui/src/Validation.h"

#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ToolbarItem.h"

namespace pf::ui_detail {

namespace {

const Selector& validateMenuItemSel() {
  static const Selector s("validateMenuItem:");
  return s;
}
const Selector& validateToolbarItemSel() {
  static const Selector s("validateToolbarItem:");
  return s;
}
const Selector& validateUserInterfaceItemSel() {
  static const Selector s("validateUserInterfaceItem:");
  return s;
}

}  // namespace

bool askMenuItemValidators(Object& target, MenuItem& item) {
  // The validator may release the target; this reference keeps it alive until the call returns.
  Ref<Object> keep(&target);
  if (target.respondsTo(validateMenuItemSel()))
    return invoke<bool, MenuItem&>(target, validateMenuItemSel(), item);
  if (target.respondsTo(validateUserInterfaceItemSel()))
    return invoke<bool, ValidatedItem&>(target, validateUserInterfaceItemSel(), item);
  return true;
}

bool askToolbarItemValidators(Object& target, ToolbarItem& item) {
  Ref<Object> keep(&target);
  if (target.respondsTo(validateToolbarItemSel()))
    return invoke<bool, ToolbarItem&>(target, validateToolbarItemSel(), item);
  if (target.respondsTo(validateUserInterfaceItemSel()))
    return invoke<bool, ValidatedItem&>(target, validateUserInterfaceItemSel(), item);
  return true;
}

}  // namespace pf::ui_detail
