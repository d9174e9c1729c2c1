#pragma once

#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/View.h"

namespace pf {

class TabView;

// One page of a tab view: a label and the view shown while the page is selected.
class TabViewItem : public Object {
 public:
  explicit TabViewItem(std::string identifier = {}) : identifier_(std::move(identifier)) {}

  const std::string& identifier() const { return identifier_; }
  const String& label() const { return label_; }
  void setLabel(const String& label) { label_ = label; }
  View* view() const { return view_.get(); }
  void setView(const Ref<View>& view) { view_ = view; }

 private:
  std::string identifier_;
  String label_;
  Ref<View> view_;
};

// Pages of which one is shown at a time, its view filling the tab view. Tabless: no tabs
// are drawn; the owner switches pages.
class TabView : public View {
 public:
  explicit TabView(Rect frame = {});

  void addTabViewItem(const Ref<TabViewItem>& item);
  long numberOfTabViewItems() const { return long(items_.size()); }
  TabViewItem* tabViewItemAtIndex(long index) const;
  const std::vector<Ref<TabViewItem>>& tabViewItems() const { return items_; }
  // Shows that page; an index outside the pages changes nothing.
  void selectTabViewItemAtIndex(long index);
  // -1 when no page is shown.
  long indexOfSelectedTabViewItem() const { return selected_; }
  TabViewItem* selectedTabViewItem() const { return tabViewItemAtIndex(selected_); }

 private:
  std::vector<Ref<TabViewItem>> items_;
  long selected_ = -1;
};

}  // namespace pf
