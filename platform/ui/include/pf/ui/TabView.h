#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/View.h"

namespace pf {

class TabView;

// One tab: a label, an identifier and the view shown while the tab is selected.
class TabViewItem : public Object {
 public:
  explicit TabViewItem(std::string identifier = {}, const Ref<View>& view = {});

  const std::string& identifier() const { return identifier_; }
  const String& label() const { return label_; }
  void setLabel(const String& label);
  View* view() const { return view_.get(); }
  void setView(const Ref<View>& view);
  TabView* tabView() const { return tabView_.get(); }

 private:
  friend class TabView;
  std::string identifier_;
  String label_;
  Ref<View> view_;
  Weak<TabView> tabView_;
};

// Tabs of which one is shown: the selected tab's view is the tab view's only subview and
// fills it (the tabs draw no strip of their own).
class TabView : public View {
 public:
  explicit TabView(Rect frame = {});

  const std::vector<Ref<TabViewItem>>& tabViewItems() const { return items_; }
  std::size_t numberOfTabViewItems() const { return items_.size(); }
  void addTabViewItem(const Ref<TabViewItem>& item);
  void insertTabViewItem(const Ref<TabViewItem>& item, std::size_t index);
  void removeTabViewItem(TabViewItem& item);
  TabViewItem* tabViewItemAtIndex(std::size_t index) const;
  // -1 when the item is not one of this view's.
  long indexOfTabViewItem(const TabViewItem* item) const;

  TabViewItem* selectedTabViewItem() const { return selected_.get(); }
  // -1 when no tab is selected.
  long indexOfSelectedTabViewItem() const { return indexOfTabViewItem(selected_.get()); }
  void selectTabViewItem(TabViewItem* item);
  void selectTabViewItemAtIndex(std::size_t index);

 private:
  void showSelected();

  std::vector<Ref<TabViewItem>> items_;
  Weak<TabViewItem> selected_;
};

}  // namespace pf
