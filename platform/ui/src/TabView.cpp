/*
 * Keeps an ordered list of tab items and mounts the view of the selected one as a subview. Items
 * point back to their tab view weakly, so label and view changes can reach it, and the selection
 * is a weak reference too. Selection goes through selectTabViewItem(), which takes the old view
 * out, records the new item and has showSelected() mount its view.
 */
#include "pf/ui/TabView.h"

#include <algorithm>

#include "pf/ui/RenderHook.h"

namespace pf {

TabViewItem::TabViewItem(std::string identifier, const Ref<View>& view)
    : identifier_(std::move(identifier)), view_(view) {}

void TabViewItem::setLabel(const String& label) {
  if (label == label_) return;
  label_ = label;
  if (Ref<TabView> owner = tabView_.lock()) notifyChange(*owner, Change::Items);
}

void TabViewItem::setView(const Ref<View>& view) {
  if (view == view_) return;
  Ref<TabView> owner = tabView_.lock();
  bool shown = owner && owner->selectedTabViewItem() == this;
  if (shown && view_) view_->removeFromSuperview();
  view_ = view;
  // Selecting the same item again mounts the new view without a Selection notice, since the item
  // did not change.
  if (shown) owner->selectTabViewItem(this);
}

TabView::TabView(Rect frame) : View(frame) {
  setAutoresizesSubviews(true);
}

void TabView::addTabViewItem(const Ref<TabViewItem>& item) {
  insertTabViewItem(item, items_.size());
}

void TabView::insertTabViewItem(const Ref<TabViewItem>& item, std::size_t index) {
  if (!item || indexOfTabViewItem(item.get()) >= 0) return;
  item->tabView_ = Weak<TabView>(this);
  items_.insert(items_.begin() + static_cast<long>(std::min(index, items_.size())), item);
  notifyChange(*this, Change::Items);
  // With nothing selected, the inserted item becomes the selection.
  if (!selected_) selectTabViewItem(item.get());
}

void TabView::removeTabViewItem(TabViewItem& item) {
  long index = indexOfTabViewItem(&item);
  if (index < 0) return;
  // The list may hold the last strong reference, and the item is still used after the erase.
  Ref<TabViewItem> keep(&item);
  bool wasSelected = selected_.get() == &item;
  if (wasSelected && item.view()) item.view()->removeFromSuperview();
  items_.erase(items_.begin() + index);
  item.tabView_.reset();
  notifyChange(*this, Change::Items);
  if (wasSelected) {
    selected_.reset();
    if (!items_.empty())
      selectTabViewItem(items_[std::min(static_cast<std::size_t>(index), items_.size() - 1)].get());
  }
}

TabViewItem* TabView::tabViewItemAtIndex(std::size_t index) const {
  return index < items_.size() ? items_[index].get() : nullptr;
}

long TabView::indexOfTabViewItem(const TabViewItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<long>(i);
  return -1;
}

void TabView::selectTabViewItem(TabViewItem* item) {
  if (!item || indexOfTabViewItem(item) < 0) return;
  Ref<TabViewItem> keep(item);
  if (TabViewItem* old = selected_.get(); old && old != item && old->view())
    if (old->view()->superview() == this) old->view()->removeFromSuperview();
  bool changed = selected_.get() != item;
  selected_ = Weak<TabViewItem>(item);
  showSelected();
  if (changed) notifyChange(*this, Change::Selection);
}

void TabView::selectTabViewItemAtIndex(std::size_t index) {
  selectTabViewItem(tabViewItemAtIndex(index));
}

void TabView::showSelected() {
  TabViewItem* item = selected_.get();
  View* view = item ? item->view() : nullptr;
  if (!view) return;
  // A view already mounted here keeps its frame and place.
  if (view->superview() != this) {
    view->setFrame(bounds());
    view->setAutoresizingMask(WidthSizable | HeightSizable);
    addSubview(Ref<View>(view));
  }
}

}  // namespace pf
