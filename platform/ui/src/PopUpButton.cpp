/*
 * A button that shows one item of a menu as its choice. The items live in menu_, and selected_
 * points weakly at one of them, so the getters must cope with an item that has gone. Edits to the
 * items and the selection are reported through notifyChange. A click shows a temporary copy of the
 * menu, whose choice comes back through popUpItemChosen to chooseItemAtIndex, which selects the
 * real item and sends the action.
 */
#include "pf/ui/PopUpButton.h"

#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/RenderHook.h"

namespace pf {

PopUpButton::PopUpButton(Rect frame, bool pullsDown)
    : Control(frame), pullsDown_(pullsDown), menu_(make<Menu>()) {}

PopUpButton::~PopUpButton() = default;

void PopUpButton::selectionChanged() {
  // A pop-up checks its selected item.
  if (!pullsDown_)
    for (auto& item : menu_->items())
      item->setState(item.get() == selected_.get() ? 1 : 0);
  notifyChange(*this, Change::Selection);
}

// A null menu is replaced by an empty one, so that menu_ can be used everywhere without a check.
// The first item becomes the selection.
void PopUpButton::setMenu(const Ref<Menu>& menu) {
  menu_ = menu ? menu : make<Menu>();
  selected_ = Weak<MenuItem>(menu_->itemAtIndex(0));
  notifyChange(*this, Change::Items);
  selectionChanged();
}

// Titles are unique among items added here: an existing item with the title is removed first, so
// adding it again moves it.
void PopUpButton::insertItemWithTitle_atIndex(const String& title, long index) {
  long existing = menu_->indexOfItemWithTitle(title);
  if (existing >= 0) {
    menu_->removeItemAtIndex(existing);
    // Removing an earlier item shifts the target down by one. In A, B, C, inserting "A" at 2
    // removes index 0 and inserts at 1, giving B, A, C, still just before C.
    if (existing < index) --index;
  }
  if (index < 0) index = 0;
  if (index > numberOfItems()) index = numberOfItems();
  bool wasEmpty = numberOfItems() == 0;
  auto item = make<MenuItem>(title);
  menu_->insertItem(item, index);
  // Without a live selection, as when the item just replaced was the selected one and is gone, the
  // first item takes over.
  if (!selected_ || wasEmpty) {
    selected_ = Weak<MenuItem>(menu_->itemAtIndex(0));
    selectionChanged();
  }
  notifyChange(*this, Change::Items);
}

void PopUpButton::addItemWithTitle(const String& title) {
  insertItemWithTitle_atIndex(title, numberOfItems());
}

void PopUpButton::addItemsWithTitles(const std::vector<String>& titles) {
  for (auto& t : titles)
    addItemWithTitle(t);
}

void PopUpButton::removeAllItems() {
  menu_->removeAllItems();
  selected_.reset();
  notifyChange(*this, Change::Items);
  selectionChanged();
}

void PopUpButton::removeItemAtIndex(long index) {
  MenuItem* item = menu_->itemAtIndex(index);
  if (!item) return;
  // Compared before the removal, which may destroy the item and empty the weak selected_.
  bool wasSelected = item == selected_.get();
  menu_->removeItemAtIndex(index);
  if (wasSelected) {
    selected_ = Weak<MenuItem>(menu_->itemAtIndex(0));
    selectionChanged();
  }
  notifyChange(*this, Change::Items);
}

void PopUpButton::removeItemWithTitle(const String& title) {
  removeItemAtIndex(indexOfItemWithTitle(title));
}

MenuItem* PopUpButton::lastItem() const {
  return menu_->itemAtIndex(numberOfItems() - 1);
}

String PopUpButton::itemTitleAtIndex(long index) const {
  MenuItem* item = menu_->itemAtIndex(index);
  return item ? item->title() : String();
}

void PopUpButton::selectItemAtIndex(long index) {
  selected_ = Weak<MenuItem>(menu_->itemAtIndex(index));
  selectionChanged();
}

void PopUpButton::selectItem(const MenuItem* item) {
  selectItemAtIndex(item ? menu_->indexOfItem(item) : -1);
}

// An unknown title leaves the selection as it was and returns false; selectItemWithTag does the
// same for tags.
bool PopUpButton::selectItemWithTitle(const String& title) {
  long i = indexOfItemWithTitle(title);
  if (i < 0) return false;
  selectItemAtIndex(i);
  return true;
}

bool PopUpButton::selectItemWithTag(long tag) {
  long i = indexOfItemWithTag(tag);
  if (i < 0) return false;
  selectItemAtIndex(i);
  return true;
}

long PopUpButton::indexOfSelectedItem() const {
  MenuItem* item = selected_.get();
  return item ? menu_->indexOfItem(item) : -1;
}

// An item may still be alive but no longer in this menu, for instance after it was taken out
// directly, so membership is checked too.
MenuItem* PopUpButton::selectedItem() const {
  MenuItem* item = selected_.get();
  return item && menu_->indexOfItem(item) >= 0 ? item : nullptr;
}

String PopUpButton::titleOfSelectedItem() const {
  MenuItem* item = selectedItem();
  return item ? item->title() : String();
}

// Gives -1 without a selection, which looks the same as an item whose tag is -1.
long PopUpButton::selectedTag() const {
  MenuItem* item = selectedItem();
  return item ? item->tag() : -1;
}

// Acts as a user's choice: unlike selectItemAtIndex, it validates the item and sends an action.
// The item's own action goes first, and the button's is sent only if the item has none.
void PopUpButton::chooseItemAtIndex(long index) {
  Ref<PopUpButton> keep(this);
  MenuItem* item = menu_->itemAtIndex(index);
  if (!item || !isEnabled()) return;
  // The action may change the menu or release the button, so both are held until it returns.
  Ref<MenuItem> hold(item);
  menu_->validateItem(*item);
  if (!item->isEnabled() && item->action()) return;
  // Selected before the action is sent, so that the target reads the new choice from the button.
  selectItemAtIndex(index);
  if (item->action()) {
    Application::shared().sendAction(item->action(), item->target(), item);
  } else {
    sendAction(action(), target());
  }
}

void PopUpButton::mouseDown(const Event& e) {
  if (!isEnabled() || isHiddenOrHasHiddenAncestor() || menu_->numberOfItems() == 0) return;
  // A menu of its own: the items stay the button's, and a choice comes back here.
  auto shown = make<Menu>();
  for (long i = 0; i < menu_->numberOfItems(); ++i) {
    MenuItem* item = menu_->itemAtIndex(i);
    if (item->isSeparatorItem()) {
      shown->addItem(MenuItem::separatorItem());
      continue;
    }
    Ref<MenuItem> copy = shown->addItemWithTitle(item->title(), "popUpItemChosen:");
    copy->setTarget(this);
    // The tag carries the index in the button's own menu, separators counted: in A, separator, B,
    // the copy of B has tag 2.
    copy->setTag(i);
    copy->setEnabled(item->isEnabled());
    copy->setHidden(item->isHidden());
    if (item == selectedItem()) copy->setState(1);
  }
  // The enabled states were copied from the real items and must stand as they are.
  shown->setAutoenablesItems(false);
  popUpContextMenu(*shown, e, *this);
}

void PopUpButton::popUpItemChosen(Object* sender) {
  if (auto* item = dynamic_cast<MenuItem*>(sender)) chooseItemAtIndex(item->tag());
}

const MethodTable& PopUpButton::classMethods() {
  static const auto t = MethodTable::of<PopUpButton>(Control::classMethods())
                            .action("popUpItemChosen:", &PopUpButton::popUpItemChosen);
  return t;
}

const MethodTable& PopUpButton::methods() const {
  return classMethods();
}

}  // namespace pf
