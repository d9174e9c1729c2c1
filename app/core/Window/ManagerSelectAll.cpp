/*
 * Turns the Select All command of a table into a toggle, with one test deciding both the menu
 * title and the action.
 */
#include "app/core/Window/ManagerSelectAll.h"

#include "app/core/Common/Text/LocalString.h"
#include "pf/MethodTable.h"

bool ManagerSelectAll::validateMenuItem(pf::MenuItem& item) {
  if (item.action() == pf::Selector("selectAll:"))
    item.setTitle(Common::localized(allRowsSelected() ? "Unselect All" : "Select All"));
  return true;
}

void ManagerSelectAll::selectAll_(pf::Object* sender) {
  // Tested again at the click, since the selection may have changed since the title was set.
  if (allRowsSelected())
    deselectAll(sender);
  else
    selectAll(sender);
}

const pf::MethodTable& ManagerSelectAll::methods() const {
  static const auto t = pf::MethodTable::of<ManagerSelectAll>(pf::Object::classMethods())
                            .action("selectAll:", &ManagerSelectAll::selectAll_)
                            .method("validateMenuItem:", &ManagerSelectAll::validateMenuItem);
  return t;
}
