/*
 * Routes layout choices to the configuration manager on the selected tab. Managers are matched by
 * their tab view item, while incoming indexes are checked against both the managers and the tabs
 * before a tab is selected. The arrangers are separate from this and serve only to read and apply
 * layout sizes.
 */
#include "app/core/Window/LayoutConfigurationDirector.h"

#include "app/core/Window/LayoutConfigurationManager.h"
#include "app/core/Window/SplitterLayoutArranger.h"

void LayoutConfigurationDirector::addConfigurationManager(LayoutConfigurationManager& manager) {
  managers_.push_back(pf::Ref<LayoutConfigurationManager>(&manager));
  // The new manager may belong to the tab already selected, so the current configuration is
  // refreshed after each addition.
  updateConfigurationManager();
}

void LayoutConfigurationDirector::addArranger(SplitterLayoutArranger& arranger) {
  // The list comes into being with the first arranger; until then layoutSizes answers an empty
  // value and setLayoutSizes does nothing.
  if (!arrangers_) arrangers_.emplace().reserve(1);
  arrangers_->push_back(pf::Ref<SplitterLayoutArranger>(&arranger));
}

LayoutConfigurationManager* LayoutConfigurationDirector::managerOfTab(
    const pf::TabViewItem* item) const {
  if (!item) return nullptr;
  for (const auto& m : managers_)
    if (m->tabViewItem() == item) return m.get();
  return nullptr;
}

void LayoutConfigurationDirector::updateConfigurationManager() {
  pf::TabView* tabs = mgrTabs();
  if (!tabs) return;
  if (LayoutConfigurationManager* m = managerOfTab(tabs->selectedTabViewItem()))
    m->updateConfiguration();
  tabs->setNeedsDisplay(true);
}

void LayoutConfigurationDirector::setConfigurationManager(pf::Object* sender) {
  pf::TabView* tabs = mgrTabs();
  std::optional<long> index = LayoutConfigurationManager::indexFromSender(sender);
  if (!tabs || !index || *index < 0 || static_cast<std::size_t>(*index) >= managers_.size() ||
      static_cast<std::size_t>(*index) >= tabs->numberOfTabViewItems())
    return;
  tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(*index));
  // Looked up after the tab has changed, so it is the new tab's manager that receives the
  // segmented control as sender.
  if (LayoutConfigurationManager* m = managerOfTab(tabs->selectedTabViewItem()))
    m->setConfiguration(confSeg());
  tabs->setNeedsDisplay(true);
}

void LayoutConfigurationDirector::setConfiguration(pf::Object* sender) {
  pf::TabView* tabs = mgrTabs();
  if (!tabs) return;
  if (LayoutConfigurationManager* m = managerOfTab(tabs->selectedTabViewItem()))
    m->setConfiguration(sender);
}

void LayoutConfigurationDirector::setConfigurationAtIndex(long index) {
  pf::TabView* tabs = mgrTabs();
  // Index 14 gives tab 1, and 14 - 10 * 1 leaves 4 as the segment's tag.
  const long tab = index / 10;  // truncated toward zero
  if (!tabs || tab < 0 ||
      !(static_cast<std::size_t>(tab) < managers_.size() &&
        static_cast<std::size_t>(tab) < tabs->numberOfTabViewItems()))
    return;
  tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(tab));
  if (LayoutConfigurationManager* m = managerOfTab(tabs->selectedTabViewItem())) {
    // The segment has to be selected first, because the control is then handed to the manager as
    // the sender.
    if (pf::SegmentedControl* seg = confSeg()) (void)seg->selectSegmentWithTag(index - 10 * tab);
    m->setConfiguration(confSeg());
    tabs->setNeedsDisplay(true);
  }
}

long LayoutConfigurationDirector::activeConfiguration() const {
  pf::TabView* tabs = mgrTabs();
  if (!tabs) return 0;
  const long tab = tabs->indexOfTabViewItem(tabs->selectedTabViewItem());
  LayoutConfigurationManager* m = managerOfTab(tabs->selectedTabViewItem());
  // A tab without a manager counts as configuration 0, so tab 2 alone gives 20.
  return 10 * tab + (m ? m->activeConfiguration() : 0);
}

pf::Value LayoutConfigurationDirector::layoutSizes() const {
  if (!arrangers_) return {};
  return SplitterLayoutArranger::layoutSizesOf(*arrangers_);
}

void LayoutConfigurationDirector::setLayoutSizes(const pf::Value& sizes) {
  if (arrangers_) SplitterLayoutArranger::applyLayoutSizes(*arrangers_, sizes);
}
