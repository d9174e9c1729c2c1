#include "app/styles/Window/StyleMenus.h"

#include <memory>

#include "app/core/Common/Text/LocalString.h"
#include "app/styles/StyleMgrFactory.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"

namespace {

struct SharedStyleMenus {
  pf::Ref<StyleMenus> menus = pf::make<StyleMenus>();
};

void PostSelection(const pf::String& title) {
  if (title.empty()) return;
  pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged",
                                               pf::Value(title.displayUtf8()));
}

}  // namespace

const pf::Selector StyleMenus::kFavoriteStyleDoc("favoriteStyleDoc:");
const pf::Selector StyleMenus::kRecentStyleDoc("recentStyleDoc:");
const pf::Selector StyleMenus::kDoStyleMenu("doStyleMenu:");

StyleMenus& StyleMenus::shared() {
  return *pf::Runtime::current()
              .obtain<SharedStyleMenus>([] { return std::make_shared<SharedStyleMenus>(); })
              .menus;
}

const pf::MethodTable& StyleMenus::methods() const {
  static const auto t = pf::MethodTable::of<StyleMenus>(pf::Object::classMethods())
                            .action(kFavoriteStyleDoc, &StyleMenus::favoriteStyleDoc)
                            .action(kDoStyleMenu, &StyleMenus::doStyleMenu)
                            .action(kRecentStyleDoc, &StyleMenus::recentStyleDoc)
                            .method("validateMenuItem:", &StyleMenus::validateMenuItem);
  return t;
}

void StyleMenus::populateStylePopup(pf::PopUpButton& popup, long leaving) {
  if (leaving <= 0) {
    popup.removeAllItems();
  } else {
    while (popup.numberOfItems() > leaving)
      popup.removeItemAtIndex(popup.numberOfItems() - 1);
  }
  const StyleMgrFactory& manager = StyleMgrFactory::shared();
  for (const StyleMgrFactory::MenuEntry& entry : manager.favoritesMenu())
    popup.addItemWithTitle(entry.title);
  if (!manager.currentStyle().empty()) (void)popup.selectItemWithTitle(manager.currentStyle());
}

void StyleMenus::insertFavoritesIntoMenu_after_before(pf::Menu* menu, long after, long before) {
  if (!menu) return;
  if (before < 0) before = menu->numberOfItems();
  if (before > 0 && after < before && menu->numberOfItems() >= before) {
    for (long i = before - 1; i >= after; --i)
      menu->removeItemAtIndex(i);
    before = after;
  }
  for (const StyleMgrFactory::MenuEntry& entry : StyleMgrFactory::shared().favoritesMenu()) {
    auto item = pf::make<pf::MenuItem>(entry.title, kFavoriteStyleDoc);
    item->setTarget(this);
    item->setState(entry.checked ? 1 : 0);
    if (before < 1) {
      menu->addItem(item);
    } else {
      menu->insertItem(item, before++);
    }
  }
}

bool StyleMenus::validateMenuItem(pf::MenuItem& item) {
  if (item.action() != kRecentStyleDoc) return true;
  StyleMgrFactory& manager = StyleMgrFactory::shared();
  if (manager.needUpdateStyleMenu()) {
    insertFavoritesIntoMenu_after_before(item.menu(), kFixedItems, -1);
    manager.styleMenuUpdated();
  }
  if (manager.currentStyle().empty()) return false;
  item.setTitle(pf::String::format(Common::localized("EditCurrentItem"), manager.currentStyle()));
  return true;
}

void StyleMenus::favoriteStyleDoc(pf::MenuItem* sender) {
  if (sender) PostSelection(sender->title());
}

void StyleMenus::doStyleMenu(pf::Object* sender) {
  if (auto* popup = dynamic_cast<pf::PopUpButton*>(sender)) {
    if (popup->indexOfSelectedItem() > 0) PostSelection(popup->titleOfSelectedItem());
  } else if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) {
    PostSelection(item->title());
  }
}

void StyleMenus::recentStyleDoc(pf::Object*) {
  const pf::String& current = StyleMgrFactory::shared().currentStyle();
  if (!current.empty())
    pf::NotificationCenter::defaultCenter().post("EditSelectedStyle",
                                                 pf::Value(current.displayUtf8()));
}
