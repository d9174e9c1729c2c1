/*
 * Switches a tab view between layout configurations: a tab is selected by index, then the
 * configuration whose tab view item is now the selected one is found and told to implement itself.
 * The index comes from a control or straight from a caller and is checked against both the
 * configuration list and the tab count. Both lists come into being on the first add; until then
 * the accessors hand out shared empty vectors. The arrangers take no part in switching and only
 * carry the split sizes in and out.
 */
#include "app/core/Window/LayoutConfigurationManager.h"

#include "app/core/Window/LayoutConfiguration.h"
#include "app/core/Window/LayoutConfigurationDirector.h"
#include "app/core/Window/SplitterLayoutArranger.h"
#include "pf/ui/Control.h"
#include "pf/ui/PopUpButton.h"

namespace {

// The accessors return references, so the empty case needs objects that outlive the call; a
// temporary vector would dangle.
const std::vector<pf::Ref<LayoutConfiguration>> kNoConfigurations;
const std::vector<pf::Ref<SplitterLayoutArranger>> kNoArrangers;

}  // namespace

void LayoutConfigurationManager::setDirector(LayoutConfigurationDirector* d) {
  director_ = pf::Weak<LayoutConfigurationDirector>(d);
}

void LayoutConfigurationManager::awakeFromNib() {
  // With a director set, nothing is put in place here; the manager only hands itself over.
  if (LayoutConfigurationDirector* d = director())
    d->addConfigurationManager(*this);
  else
    updateConfiguration();
}

void LayoutConfigurationManager::addConfiguration(LayoutConfiguration& configuration) {
  if (!configurations_) configurations_.emplace().reserve(1);
  configurations_->push_back(pf::Ref<LayoutConfiguration>(&configuration));
  // Runs after each add, so the configuration of the tab already showing takes effect as soon as
  // it is known. Adding one for a hidden tab implements the showing one again.
  updateConfiguration();
}

void LayoutConfigurationManager::addArranger(SplitterLayoutArranger& arranger) {
  if (!arrangers_) arrangers_.emplace().reserve(1);
  arrangers_->push_back(pf::Ref<SplitterLayoutArranger>(&arranger));
}

LayoutConfiguration* LayoutConfigurationManager::configurationOfTab(
    const pf::TabViewItem* item) const {
  // Without this test a null item would match a configuration that has no tab view item. Matching
  // is by identity, and the first match wins.
  if (!item) return nullptr;
  for (const auto& c : configurations())
    if (c->tabViewItem() == item) return c.get();
  return nullptr;
}

void LayoutConfigurationManager::updateConfiguration() {
  pf::TabView* t = tabs();
  if (!t) return;
  if (LayoutConfiguration* c = configurationOfTab(t->selectedTabViewItem())) c->implement();
  t->setNeedsDisplay(true);
}

std::optional<long> LayoutConfigurationManager::indexFromSender(pf::Object* sender) {
  // The pop-up is tested first so that its selected row counts even if it is a Control too. A null
  // sender fails both casts and gives no index.
  if (auto* popup = dynamic_cast<pf::PopUpButton*>(sender)) return popup->indexOfSelectedItem();
  if (auto* control = dynamic_cast<pf::Control*>(sender))
    return static_cast<long>(control->integerValue());
  return std::nullopt;
}

void LayoutConfigurationManager::setConfiguration(pf::Object* sender) {
  pf::TabView* t = tabs();
  auto* control = dynamic_cast<pf::Control*>(sender);
  // A single configuration leaves nothing to choose: the sender's index is ignored, no tab is
  // selected and the control is disabled. The branch below enables it again once there are more.
  if (configurations().size() == 1) {
    configurations().front()->implement();
    if (t) t->setNeedsDisplay(true);
    if (control) {
      control->setEnabled(false);
      control->setNeedsDisplay(true);
    }
    return;
  }
  if (control) {
    control->setEnabled(true);
    control->setNeedsDisplay(true);
  }
  std::optional<long> index = indexFromSender(sender);
  // The index must fit both lists: with three configurations and two tabs, index 2 is refused. The
  // sign is tested before the casts to an unsigned type.
  if (!index || !t || *index < 0 || static_cast<std::size_t>(*index) >= configurations().size() ||
      static_cast<std::size_t>(*index) >= t->numberOfTabViewItems())
    return;
  t->selectTabViewItemAtIndex(static_cast<std::size_t>(*index));
  // Looked up through the selected tab rather than by index, so configurations may be added in
  // another order than the tabs.
  if (LayoutConfiguration* c = configurationOfTab(t->selectedTabViewItem())) c->implement();
  t->setNeedsDisplay(true);
}

void LayoutConfigurationManager::setConfigurationAtIndex(long index) {
  pf::TabView* t = tabs();
  if (!t || index < 0 || static_cast<std::size_t>(index) >= configurations().size() ||
      static_cast<std::size_t>(index) >= t->numberOfTabViewItems())
    return;
  t->selectTabViewItemAtIndex(static_cast<std::size_t>(index));
  if (LayoutConfiguration* c = configurationOfTab(t->selectedTabViewItem())) c->implement();
}

long LayoutConfigurationManager::activeConfiguration() const {
  pf::TabView* t = tabs();
  // This is a position among the tabs, not in the configuration list; -1 means there is no tab
  // view.
  return t ? t->indexOfTabViewItem(t->selectedTabViewItem()) : -1;
}

pf::Value LayoutConfigurationManager::layoutSizes() const {
  if (!arrangers_) return {};
  return SplitterLayoutArranger::layoutSizesOf(*arrangers_);
}

void LayoutConfigurationManager::setLayoutSizes(const pf::Value& sizes) {
  SplitterLayoutArranger::applyLayoutSizes(arrangers(), sizes);
}

const std::vector<pf::Ref<LayoutConfiguration>>& LayoutConfigurationManager::configurations()
    const {
  return configurations_ ? *configurations_ : kNoConfigurations;
}

const std::vector<pf::Ref<SplitterLayoutArranger>>& LayoutConfigurationManager::arrangers() const {
  return arrangers_ ? *arrangers_ : kNoArrangers;
}
