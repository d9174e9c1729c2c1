#pragma once

#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/TabView.h"
#include "pf/ui/View.h"

class LayoutConfigurationManager;

// One arrangement of a window's panes: it knows the window's content views and the
// containers on its own tab, and implements itself by moving the views into them.
class LayoutConfiguration : public pf::Object {
 public:
  pf::TabViewItem* tabViewItem() const { return item_.get(); }
  void setTabViewItem(pf::TabViewItem* item) { item_ = pf::Weak<pf::TabViewItem>(item); }
  LayoutConfigurationManager* manager() const { return manager_.get(); }
  void setManager(LayoutConfigurationManager* m);

  // Registers with its manager.
  virtual void awakeFromNib();
  // Places the views; the base places nothing.
  virtual void implement() {}

  // Gives the view the container's bounds and moves it into the container (out of its
  // previous one); nothing unless both are set.
  static void placeView(pf::View* view, pf::View* container);

 private:
  pf::Weak<pf::TabViewItem> item_;
  pf::Weak<LayoutConfigurationManager> manager_;
};
