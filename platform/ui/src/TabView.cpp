#include "pf/ui/TabView.h"

#include "pf/ui/RenderHook.h"

namespace pf {

TabView::TabView(Rect frame) : View(frame) {}

void TabView::addTabViewItem(const Ref<TabViewItem>& item) {
  items_.push_back(item);
  if (selected_ < 0) selectTabViewItemAtIndex(0);
}

TabViewItem* TabView::tabViewItemAtIndex(long index) const {
  return index >= 0 && index < long(items_.size()) ? items_[size_t(index)].get() : nullptr;
}

void TabView::selectTabViewItemAtIndex(long index) {
  TabViewItem* item = tabViewItemAtIndex(index);
  if (!item || index == selected_) return;
  if (TabViewItem* old = selectedTabViewItem(); old && old->view())
    old->view()->removeFromSuperview();
  selected_ = index;
  if (View* v = item->view()) {
    v->setFrame(bounds());
    v->setAutoresizingMask(WidthSizable | HeightSizable);
    addSubview(Ref<View>(v));
  }
  notifyChange(*this, Change::Selection);
}

}  // namespace pf
