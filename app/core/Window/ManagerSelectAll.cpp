#include "app/core/Window/ManagerSelectAll.h"

#include "pf/Bundle.h"
#include "pf/MethodTable.h"

namespace {

pf::String managerLocalized(const char* key) {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  return pf::String::literal(bundle ? bundle->localizedString(key) : std::string(key));
}

}  // namespace

bool ManagerSelectAll::validateMenuItem(pf::MenuItem& item) {
  if (item.action() == pf::Selector("selectAll:"))
    item.setTitle(managerLocalized(allRowsSelected() ? "Unselect All" : "Select All"));
  return true;
}

void ManagerSelectAll::selectAll_(pf::Object* sender) {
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
