#pragma once

#include <string>
#include <vector>

#include "pf/Event.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Responder.h"

namespace pf {

class Menu;

// A menu's delegate may fill the menu just before it opens.
class MenuDelegate {
 public:
  virtual ~MenuDelegate() = default;
  virtual void menuNeedsUpdate(Menu& menu) {}
};

// An ordered list of items. With automatic enabling (the default) update() decides each
// item's enabled state from its action and the responder chain.
class Menu : public Object, public NibAwaking {
 public:
  explicit Menu(const String& title = {});
  ~Menu() override;

  const String& title() const { return title_; }
  void setTitle(const String& title) { title_ = title; }

  const std::vector<Ref<MenuItem>>& items() const { return items_; }
  long numberOfItems() const { return static_cast<long>(items_.size()); }
  // The item at index, or null outside the list.
  MenuItem* itemAtIndex(long index) const;

  // Inserting an item that belongs to a menu, or at an index past the end, throws
  // (std::logic_error, std::out_of_range) and changes nothing.
  void insertItem(const Ref<MenuItem>& item, long index);
  void addItem(const Ref<MenuItem>& item);
  Ref<MenuItem> addItemWithTitle(const String& title, const Selector& action = {},
                                 std::u16string keyEquivalent = {});
  Ref<MenuItem> insertItemWithTitle(const String& title, const Selector& action,
                                    std::u16string keyEquivalent, long index);
  void removeItem(MenuItem* item);
  void removeItemAtIndex(long index);
  void removeAllItems();

  // Lookups answer -1 (or null) when nothing matches.
  long indexOfItem(const MenuItem* item) const;
  long indexOfItemWithTitle(const String& title) const;
  MenuItem* itemWithTitle(const String& title) const;
  long indexOfItemWithTag(long tag) const;
  MenuItem* itemWithTag(long tag) const;
  // A null action matches every action.
  long indexOfItemWithTarget_andAction(const Object* target, const Selector& action) const;
  long indexOfItemWithRepresentedObject(const Value& v) const;
  long indexOfItemWithSubmenu(const Menu* submenu) const;

  Menu* supermenu() const { return supermenu_.get(); }

  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool b) { autoenables_ = b; }
  // Validates every item (and submenus): see the rules in Menu.cpp.
  void update();
  // As the menu opens: the delegate fills it, then it is validated.
  void willOpen();
  // Validates, then chooses the first enabled item (submenus included) whose key
  // equivalent matches; false when none does.
  bool performKeyEquivalent(const Event& e);

  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* d) { delegate_ = Weak<Object>(d); }

  // Validates one item by the automatic-enabling rules (nothing without automatic
  // enabling).
  void validateItem(MenuItem& item);

 private:
  friend class MenuItem;
  String title_;
  std::vector<Ref<MenuItem>> items_;
  Weak<Menu> supermenu_;
  Weak<Object> delegate_;
  bool autoenables_ = true;
};

}  // namespace pf
