#pragma once

#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/ui/Control.h"
#include "pf/ui/Menu.h"

namespace pf {

// A pop-up (or pull-down) button over a menu of items, with one item selected. Titles are
// kept unique: adding a title the menu has already moves that item to the new place.
// Programmatic selection sends no action.
class PopUpButton : public Control {
 public:
  explicit PopUpButton(Rect frame = {}, bool pullsDown = false);
  ~PopUpButton() override;

  bool pullsDown() const { return pullsDown_; }
  void setPullsDown(bool b) { pullsDown_ = b; }
  bool autoenablesItems() const { return menu_->autoenablesItems(); }
  void setAutoenablesItems(bool b) { menu_->setAutoenablesItems(b); }

  Menu* menu() const { return menu_.get(); }
  // Replaces the menu; the first item (if any) becomes the selection.
  void setMenu(const Ref<Menu>& menu);

  void addItemWithTitle(const String& title);
  void addItemsWithTitles(const std::vector<String>& titles);
  void insertItemWithTitle_atIndex(const String& title, long index);
  void removeAllItems();
  void removeItemAtIndex(long index);
  void removeItemWithTitle(const String& title);

  long numberOfItems() const { return menu_->numberOfItems(); }
  const std::vector<Ref<MenuItem>>& itemArray() const { return menu_->items(); }
  MenuItem* itemAtIndex(long index) const { return menu_->itemAtIndex(index); }
  MenuItem* itemWithTitle(const String& title) const { return menu_->itemWithTitle(title); }
  MenuItem* lastItem() const;
  String itemTitleAtIndex(long index) const;
  long indexOfItem(const MenuItem* item) const { return menu_->indexOfItem(item); }
  long indexOfItemWithTitle(const String& title) const {
    return menu_->indexOfItemWithTitle(title);
  }
  long indexOfItemWithTag(long tag) const { return menu_->indexOfItemWithTag(tag); }
  long indexOfItemWithRepresentedObject(const Value& v) const {
    return menu_->indexOfItemWithRepresentedObject(v);
  }

  // -1 (or an index outside the menu) selects nothing.
  void selectItemAtIndex(long index);
  void selectItem(const MenuItem* item);
  // False (and the selection stays) when no item has that title or tag.
  bool selectItemWithTitle(const String& title);
  bool selectItemWithTag(long tag);
  long indexOfSelectedItem() const;
  MenuItem* selectedItem() const;
  String titleOfSelectedItem() const;
  long selectedTag() const;

  // What the user's choice of an item does: it is selected (when enabled) and the
  // item's action is sent, or else the button's.
  void chooseItemAtIndex(long index);

  // A click shows the items as a menu at the button (through the renderer); the one
  // chosen is chosen as chooseItemAtIndex chooses it.
  void mouseDown(const Event& e) override;
  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

 private:
  // The action of the shown menu's items, whose tags are the items' indexes.
  void popUpItemChosen(Object* sender);

  void selectionChanged();

  bool pullsDown_;
  Ref<Menu> menu_;
  Weak<MenuItem> selected_;
};

}  // namespace pf
