#include "app/library/Window/Panel/OZPreviewViewController.h"

#include "app/styles/StyleMgrFactory.h"
#include "pf/MethodTable.h"
#include "pf/ui/MenuItem.h"

void OZPreviewViewController::doStyleMenu(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (item && !item->title().empty()) StyleMgrFactory::shared().selectStyle(item->title());
}

const pf::MethodTable& OZPreviewViewController::classMethods() {
  static const auto t =
      pf::MethodTable::of<OZPreviewViewController>(pf::ViewController::classMethods())
          .action("doStyleMenu:", &OZPreviewViewController::doStyleMenu);
  return t;
}

const pf::MethodTable& OZPreviewViewController::methods() const {
  return classMethods();
}
