/*
 * Declares the object that joins a tab view, a segmented control and the managers on the tabs, and
 * packs the choice of tab and configuration into one number. It also keeps the splitter arrangers,
 * whose sizes are read and set as a single value.
 */
#pragma once

#include <optional>
#include <vector>

#include "app/core/Window/SplitterLayoutManager.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TabView.h"

class LayoutConfigurationManager;

// Several configuration managers, one on each tab of a second tab view; a configuration is
// addressed as 10 × the manager's tab + its index in that manager (23: configuration 3 of
// the manager on tab 2).
class LayoutConfigurationDirector : public pf::Object, public SplitterLayoutManager {
 public:
  pf::SegmentedControl* confSeg() const { return confSeg_.get(); }
  void setConfSeg(pf::SegmentedControl* c) { confSeg_ = pf::Weak<pf::SegmentedControl>(c); }
  pf::TabView* mgrTabs() const { return mgrTabs_.get(); }
  void setMgrTabs(pf::TabView* t) { mgrTabs_ = pf::Weak<pf::TabView>(t); }

  // Has an effect only if the tab view has been set by then.
  void awakeFromNib() { updateConfigurationManager(); }
  void addConfigurationManager(LayoutConfigurationManager& manager);
  void addArranger(SplitterLayoutArranger& arranger) override;
  void updateConfigurationManager();
  void setConfigurationManager(pf::Object* sender);
  void setConfiguration(pf::Object* sender);
  void setConfigurationAtIndex(long index);
  long activeConfiguration() const;
  pf::Value layoutSizes() const override;
  void setLayoutSizes(const pf::Value& sizes) override;

  const std::vector<pf::Ref<LayoutConfigurationManager>>& configurationManagers() const {
    return managers_;
  }

 private:
  // Null for a null item and for a tab that no manager claims.
  LayoutConfigurationManager* managerOfTab(const pf::TabViewItem* item) const;

  // The controls are held weakly, so both getters can answer null and callers test for it.
  pf::Weak<pf::SegmentedControl> confSeg_;
  pf::Weak<pf::TabView> mgrTabs_;
  // Held by strong references, so a manager lives at least as long as it is listed here.
  std::vector<pf::Ref<LayoutConfigurationManager>> managers_;
  // Unset means that no arranger was ever added.
  std::optional<std::vector<pf::Ref<SplitterLayoutArranger>>> arrangers_;
};
