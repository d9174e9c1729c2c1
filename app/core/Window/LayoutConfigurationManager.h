#pragma once

#include <optional>
#include <vector>

#include "app/core/Window/SplitterLayoutManager.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/TabView.h"

class LayoutConfiguration;
class LayoutConfigurationDirector;

// The configurations of one tab view, one per tab, switched by a control (a segmented
// control, a pop-up, anything with an integer value). The selected tab's configuration is
// the one in place; the window keeps the active one and the split sizes with its settings.
class LayoutConfigurationManager : public pf::Object, public SplitterLayoutManager {
 public:
  LayoutConfigurationDirector* director() const { return director_.get(); }
  void setDirector(LayoutConfigurationDirector* d);
  pf::TabView* tabs() const { return tabs_.get(); }
  void setTabs(pf::TabView* t) { tabs_ = pf::Weak<pf::TabView>(t); }
  pf::TabViewItem* tabViewItem() const { return item_.get(); }
  void setTabViewItem(pf::TabViewItem* i) { item_ = pf::Weak<pf::TabViewItem>(i); }

  // Registers with its director; without one, puts the selected tab's configuration in place.
  void awakeFromNib();
  void addConfiguration(LayoutConfiguration& configuration);
  void addArranger(SplitterLayoutArranger& arranger) override;
  void updateConfiguration();
  // Switches to the configuration the sender selects (its selected item, else its value).
  void setConfiguration(pf::Object* sender);
  void setConfigurationAtIndex(long index);
  long activeConfiguration() const;
  pf::Value layoutSizes() const override;
  void setLayoutSizes(const pf::Value& sizes) override;

  const std::vector<pf::Ref<LayoutConfiguration>>& configurations() const;
  const std::vector<pf::Ref<SplitterLayoutArranger>>& arrangers() const;

  // The index a control selects: a pop-up's selected item, else its integer value.
  static std::optional<long> indexFromSender(pf::Object* sender);

 private:
  LayoutConfiguration* configurationOfTab(const pf::TabViewItem* item) const;

  pf::Weak<LayoutConfigurationDirector> director_;
  pf::Weak<pf::TabView> tabs_;
  pf::Weak<pf::TabViewItem> item_;
  std::optional<std::vector<pf::Ref<LayoutConfiguration>>> configurations_;
  std::optional<std::vector<pf::Ref<SplitterLayoutArranger>>> arrangers_;
};
