/*
 * Keeps an ordered list of items and the weak back links that go with it, from item to menu and
 * from submenu to parent menu. Inserting and removing update the links before the change is
 * announced, so whoever is notified sees a consistent tree. update() works out enabled states down
 * through submenus, and both opening and key handling run it first. Methods that call validators,
 * the delegate or actions hold a reference to the menu, because such code may release it.
 */
#include "pf/ui/Menu.h"

#include <algorithm>
#include <stdexcept>

#include "pf/ui/Application.h"
#include "pf/ui/RenderHook.h"
#include "platform/ui/src/Validation.h"

namespace pf {

Menu::Menu(const String& title) : title_(title) {}

Menu::~Menu() {
  // Items and submenus can outlive the menu through other references, so their links to it are
  // cut.
  for (auto& item : items_) {
    item->menu_.reset();
    if (item->submenu_) item->submenu_->supermenu_.reset();
  }
}

MenuItem* Menu::itemAtIndex(long index) const {
  if (index < 0 || index >= numberOfItems()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void Menu::insertItem(const Ref<MenuItem>& item, long index) {
  if (!item) throw std::invalid_argument("pf::Menu::insertItem: no item");
  // An item belongs to one menu at a time and has to be removed before it can go elsewhere. These
  // checks come before any change, so a throw leaves both menus as they were.
  if (item->menu_) throw std::logic_error("pf::Menu::insertItem: the item is already in a menu");
  if (index < 0 || index > numberOfItems())
    throw std::out_of_range("pf::Menu::insertItem: index " + std::to_string(index) +
                            " outside 0.." + std::to_string(numberOfItems()));
  items_.insert(items_.begin() + index, item);
  item->menu_ = Weak<Menu>(this);
  if (item->submenu_) item->submenu_->supermenu_ = Weak<Menu>(this);
  notifyChange(*this, Change::Items);
}

void Menu::addItem(const Ref<MenuItem>& item) {
  insertItem(item, numberOfItems());
}

Ref<MenuItem> Menu::addItemWithTitle(const String& title, const Selector& action,
                                     std::u16string keyEquivalent) {
  return insertItemWithTitle(title, action, std::move(keyEquivalent), numberOfItems());
}

Ref<MenuItem> Menu::insertItemWithTitle(const String& title, const Selector& action,
                                        std::u16string keyEquivalent, long index) {
  auto item = make<MenuItem>(title, action, std::move(keyEquivalent));
  insertItem(item, index);
  return item;
}

void Menu::removeItem(MenuItem* item) {
  long i = indexOfItem(item);
  // An item that is not in the menu is ignored, whereas removeItemAtIndex throws on a bad index.
  if (i >= 0) removeItemAtIndex(i);
}

void Menu::removeItemAtIndex(long index) {
  if (index < 0 || index >= numberOfItems())
    throw std::out_of_range("pf::Menu::removeItemAtIndex: index " + std::to_string(index) +
                            " outside the menu");
  // This reference keeps the item alive after the erase, while its links are still being cut.
  Ref<MenuItem> item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  item->menu_.reset();
  if (item->submenu_) item->submenu_->supermenu_.reset();
  notifyChange(*this, Change::Items);
}

void Menu::removeAllItems() {
  if (items_.empty()) return;
  // Taking the whole list out first lets one notification cover the removal of all the items.
  auto old = std::move(items_);
  items_.clear();
  for (auto& item : old) {
    item->menu_.reset();
    if (item->submenu_) item->submenu_->supermenu_.reset();
  }
  notifyChange(*this, Change::Items);
}

long Menu::indexOfItem(const MenuItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<long>(i);
  return -1;
}

long Menu::indexOfItemWithTitle(const String& title) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->title() == title) return static_cast<long>(i);
  return -1;
}

MenuItem* Menu::itemWithTitle(const String& title) const {
  // A search that finds nothing gives -1, which itemAtIndex turns into null.
  return itemAtIndex(indexOfItemWithTitle(title));
}

long Menu::indexOfItemWithTag(long tag) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->tag() == tag) return static_cast<long>(i);
  return -1;
}

MenuItem* Menu::itemWithTag(long tag) const {
  return itemAtIndex(indexOfItemWithTag(tag));
}

long Menu::indexOfItemWithTarget_andAction(const Object* target, const Selector& action) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const MenuItem& item = *items_[i];
    if (item.target() != target) continue;
    // An empty action matches any action, so the target alone decides; a null target finds items
    // that have no target of their own.
    if (action && !(item.action() == action)) continue;
    return static_cast<long>(i);
  }
  return -1;
}

long Menu::indexOfItemWithRepresentedObject(const Value& v) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->representedObject() == v) return static_cast<long>(i);
  return -1;
}

long Menu::indexOfItemWithSubmenu(const Menu* submenu) const {
  // Passing null finds the first item without a submenu.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->submenu() == submenu) return static_cast<long>(i);
  return -1;
}

// Automatic enabling: an item without an action is enabled only when it has a submenu.
// Otherwise its target is its own (when that responds to the action) or the one the
// responder chain gives; without one the item is disabled; with one, the target's
// "validateMenuItem:" decides, else its "validateUserInterfaceItem:", else it is enabled.
void Menu::validateItem(MenuItem& item) {
  // Separators, and items of a menu without automatic enabling, keep the state they were given.
  if (!autoenables_ || item.isSeparatorItem()) return;
  // A validator may take the item out of its menu, and the item is still needed for setEnabled
  // afterwards.
  Ref<MenuItem> keep(&item);
  bool enabled = false;
  if (!item.action()) {
    enabled = item.hasSubmenu();
  } else if (Object* t =
                 Application::shared().targetForAction(item.action(), item.target(), &item)) {
    enabled = ui_detail::askMenuItemValidators(*t, item);
  }
  item.setEnabled(enabled);
}

void Menu::update() {
  Ref<Menu> keep(this);
  auto items = items_;  // validators may change the menu
  for (auto& item : items) {
    validateItem(*item);
    // The submenu is looked up after validation, so one attached by a validator is updated too. It
    // follows its own automatic enabling setting.
    if (Menu* sub = item->submenu()) sub->update();
  }
}

void Menu::willOpen() {
  Ref<Menu> keep(this);
  // The delegate goes first so that items it adds or changes are validated before the menu shows.
  if (auto* d = dynamic_cast<MenuDelegate*>(delegate())) d->menuNeedsUpdate(*this);
  update();
}

// Searches depth first in item order, and the first match wins; true tells the caller that the
// event has been used.
bool Menu::performKeyEquivalent(const Event& e) {
  Ref<Menu> keep(this);
  update();
  // Copied after update(), so it includes changes made by validators, and the walk is unaffected
  // by what an action does to the menu.
  auto items = items_;
  for (auto& item : items) {
    // Hiding an item also takes its whole submenu out of the search.
    if (item->isHidden()) continue;
    if (Menu* sub = item->submenu()) {
      if (sub->performKeyEquivalent(e)) return true;
      // An item with a submenu is not clicked itself. Its enabled state is not consulted either,
      // so keys inside the submenu of a disabled item still work.
      continue;
    }
    if (item->isSeparatorItem() || !item->isEnabled() || !item->matchesKeyEquivalent(e)) continue;
    item->performClick();
    return true;
  }
  return false;
}

}  // namespace pf
