#include "pf/ui/Toolbar.h"

#include <stdexcept>

#include "pf/ui/RenderHook.h"
#include "pf/ui/Window.h"

namespace pf {

Toolbar::Toolbar(std::string identifier) : identifier_(std::move(identifier)) {}

Toolbar::~Toolbar() {
  for (auto& item : items_)
    item->toolbar_.reset();
}

void Toolbar::insertItem(const Ref<ToolbarItem>& item, long index) {
  if (!item) throw std::invalid_argument("pf::Toolbar::insertItem: no item");
  if (item->toolbar_) throw std::logic_error("pf::Toolbar::insertItem: the item is in a toolbar");
  if (index < 0 || index > static_cast<long>(items_.size()))
    throw std::out_of_range("pf::Toolbar::insertItem: index " + std::to_string(index));
  items_.insert(items_.begin() + index, item);
  item->toolbar_ = Weak<Toolbar>(this);
  notifyChange(*this, Change::Items);
}

void Toolbar::removeItemAtIndex(long index) {
  if (index < 0 || index >= static_cast<long>(items_.size()))
    throw std::out_of_range("pf::Toolbar::removeItemAtIndex: index " + std::to_string(index));
  items_[static_cast<std::size_t>(index)]->toolbar_.reset();
  items_.erase(items_.begin() + index);
  notifyChange(*this, Change::Items);
}

ToolbarItem* Toolbar::itemWithIdentifier(const std::string& identifier) const {
  for (auto& item : items_)
    if (item->itemIdentifier() == identifier) return item.get();
  return nullptr;
}

void Toolbar::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  notifyChange(*this, Change::Hidden);
}

void Toolbar::setWindow(Window* w) {
  window_ = Weak<Window>(w);
}

void Toolbar::validateVisibleItems() {
  if (!visible_) return;
  auto items = items_;
  for (auto& item : items)
    if (item->autovalidates()) item->validate();
}

}  // namespace pf
