// Layout configurations, their managers and director, and the splitter arrangers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/Window/LayoutConfiguration.h"
#include "app/core/Window/LayoutConfigurationDirector.h"
#include "app/core/Window/LayoutConfigurationManager.h"
#include "app/core/Window/SplitterLayoutArranger.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/SplitView.h"

namespace {

// A configuration that counts how often it was put in place.
class CountingConfiguration : public LayoutConfiguration {
 public:
  void implement() override { ++implemented; }
  int implemented = 0;
};

// A manager over a tab view with `tabs` tabs and `configurations` configurations.
struct Managed {
  pf::Ref<pf::TabView> tabs = pf::make<pf::TabView>(pf::Rect(0, 0, 100, 100));
  pf::Ref<LayoutConfigurationManager> manager = pf::make<LayoutConfigurationManager>();
  std::vector<pf::Ref<CountingConfiguration>> configurations;
  // The tabs are filled and handed to the manager before any configuration registers, because
  // registering acts on the selected tab at once. configurationCount must not exceed tabCount:
  // configuration i is tied to tab i.
  Managed(int tabCount, int configurationCount) {
    for (int i = 0; i < tabCount; ++i)
      tabs->addTabViewItem(pf::make<pf::TabViewItem>(std::to_string(i), pf::make<pf::View>()));
    manager->setTabs(tabs.get());
    for (int i = 0; i < configurationCount; ++i) {
      auto c = pf::make<CountingConfiguration>();
      // The tab and the manager must be known before awakeFromNib, which is where the
      // configuration registers itself.
      c->setTabViewItem(tabs->tabViewItemAtIndex(static_cast<std::size_t>(i)));
      c->setManager(manager.get());
      c->awakeFromNib();
      configurations.push_back(c);
    }
  }
};

class LayoutConfigurationTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime rt;
};

TEST_F(LayoutConfigurationTest, AManagerSwitchesToTheConfigurationItsSenderSelects) {
  // The first tab stays selected while three configurations register, so configuration 0 is
  // implemented three times and the others not at all; the later counts of 1 rest on that.
  Managed m(3, 3);
  // Each registration puts the selected tab's configuration in place.
  EXPECT_EQ(m.configurations[0]->implemented, 3);
  auto seg = pf::make<pf::SegmentedControl>();
  // One segment more than there are configurations, so that segment 3 can later stand for an index
  // out of range.
  seg->setSegmentCount(4);
  seg->setEnabled(false);
  seg->setSelectedSegment(2);
  m.manager->setConfiguration(seg.get());
  EXPECT_EQ(m.manager->activeConfiguration(), 2);
  EXPECT_EQ(m.configurations[2]->implemented, 1);
  EXPECT_TRUE(seg->isEnabled());
  // Beyond the configurations: nothing changes, but the sender was enabled.
  seg->setEnabled(false);
  seg->setSelectedSegment(3);
  m.manager->setConfiguration(seg.get());
  EXPECT_EQ(m.manager->activeConfiguration(), 2);
  EXPECT_TRUE(seg->isEnabled());
  m.manager->setConfigurationAtIndex(1);
  EXPECT_EQ(m.manager->activeConfiguration(), 1);
  EXPECT_EQ(m.configurations[1]->implemented, 1);
  m.manager->setConfigurationAtIndex(5);
  EXPECT_EQ(m.manager->activeConfiguration(), 1);

  // A single configuration: put in place, its control disabled.
  Managed one(2, 1);
  auto button = pf::make<pf::SegmentedControl>();
  // Registration has already run implement, so the check is on the difference. With one
  // configuration no segment needs to be chosen on the sender.
  const int before = one.configurations[0]->implemented;
  one.manager->setConfiguration(button.get());
  EXPECT_EQ(one.configurations[0]->implemented, before + 1);
  EXPECT_FALSE(button->isEnabled());
}

TEST_F(LayoutConfigurationTest, ADirectorAddressesTenTimesTheManagersTabPlusItsConfiguration) {
  struct Case {
    int managers;
    long index;
    long tab, tag;  // -1: nothing happens
  };
  // Index 23 splits into tab 2 and tag 3. With three managers, 5 means tab 0 and tag 5; with one,
  // 12 would need tab 1, which does not exist, so nothing changes.
  for (const Case& c :
       {Case{3, 23, 2, 3}, Case{3, 5, 0, 5}, Case{1, 7, 0, 7}, Case{1, 12, -1, -1}}) {
    SCOPED_TRACE(c.index);
    auto mgrTabs = pf::make<pf::TabView>(pf::Rect(0, 0, 100, 100));
    auto seg = pf::make<pf::SegmentedControl>();
    seg->setSegmentCount(10);
    for (std::size_t i = 0; i < 10; ++i)
      seg->setTag(static_cast<long>(i), i);
    auto director = pf::make<LayoutConfigurationDirector>();
    director->setMgrTabs(mgrTabs.get());
    director->setConfSeg(seg.get());
    std::vector<Managed> managed;
    // One pass builds the tabs and managers, the next connects them, so the manager tabs all exist
    // before the first manager registers with the director. Managed holds references, so its
    // objects stay the same when the vector grows and moves its elements.
    for (int i = 0; i < c.managers; ++i) {
      mgrTabs->addTabViewItem(pf::make<pf::TabViewItem>(std::to_string(i), pf::make<pf::View>()));
      managed.emplace_back(4, 4);
    }
    for (int i = 0; i < c.managers; ++i) {
      managed[i].manager->setTabViewItem(mgrTabs->tabViewItemAtIndex(static_cast<std::size_t>(i)));
      managed[i].manager->setDirector(director.get());
      managed[i].manager->awakeFromNib();
    }
    director->setConfigurationAtIndex(c.index);
    if (c.tab < 0) {
      // The director still reports the first manager's first configuration, and -1 shows that no
      // segment was selected.
      EXPECT_EQ(director->activeConfiguration(), 0);
      EXPECT_EQ(seg->selectedSegment(), -1);
      continue;
    }
    EXPECT_EQ(mgrTabs->indexOfTabViewItem(mgrTabs->selectedTabViewItem()), c.tab);
    EXPECT_EQ(seg->tagForSegment(static_cast<std::size_t>(seg->selectedSegment())), c.tag);
    // Tag 5 with four configurations selects the segment but leaves the manager at configuration
    // 0, so the director reports 10 * 0 + 0 and not 5.
    const long configuration = c.tag < 4 ? c.tag : 0;  // a segment beyond the four is ignored
    EXPECT_EQ(director->activeConfiguration(), 10 * c.tab + configuration);
  }

  // A selected tab without a manager: 10 × the tab.
  auto mgrTabs = pf::make<pf::TabView>(pf::Rect(0, 0, 100, 100));
  for (int i = 0; i < 3; ++i)
    mgrTabs->addTabViewItem(pf::make<pf::TabViewItem>(std::to_string(i), pf::make<pf::View>()));
  auto director = pf::make<LayoutConfigurationDirector>();
  director->setMgrTabs(mgrTabs.get());
  mgrTabs->selectTabViewItemAtIndex(2);
  EXPECT_EQ(director->activeConfiguration(), 20);
}

TEST_F(LayoutConfigurationTest, ArrangersKeepFarEdgesAndGiveBackAllButTheLast) {
  auto split = pf::make<pf::SplitView>(pf::Rect(0, 0, 902, 300), true);
  split->addSubviews({pf::make<pf::View>(), pf::make<pf::View>(), pf::make<pf::View>()});
  // Three panes and two dividers one unit wide fill the 902: the far edges are 200, 200 + 1 + 300
  // = 501 and 501 + 1 + 400 = 902.
  split->layOutPanes({200, 300, 400});
  auto manager = pf::make<LayoutConfigurationManager>();
  EXPECT_TRUE(manager->layoutSizes().isNull());  // none ever registered

  auto arranger = pf::make<SplitterLayoutArranger>();
  arranger->setSplitter(split.get());
  arranger->setManager(manager.get());
  arranger->awakeFromNib();
  EXPECT_EQ(manager->layoutSizes(), pf::Value::dictionary());  // no key: nothing kept
  arranger->setKey("panes");
  const pf::Value kept = manager->layoutSizes();
  EXPECT_EQ(
      kept,
      pf::Value::dictionary(
          {{"panes", pf::Value::dictionary({{"panes", pf::Value::array({200, 501, 902})}})}}));

  // The panes now end at 100.9, 401.9 and 902.9. The fraction shows both the truncation and,
  // further down, that the last edge is not restored.
  split->layOutPanes({100.9, 300, 500});
  EXPECT_EQ(arranger->layout().find("panes")->arrayValue()[0], pf::Value(100));  // truncated
  // Unknown keys are ignored; the arranger's own entry is applied, its last edge not.
  pf::Value sizes = kept;
  sizes["other"] = pf::Value::dictionary({{"other", pf::Value::array({5, 6})}});
  manager->setLayoutSizes(sizes);
  EXPECT_EQ(split->positionOfDividerAtIndex(0), 200);
  EXPECT_EQ(split->positionOfDividerAtIndex(1), 501);
  // Applying the stored 902 would have moved this edge; it keeps the 902.9 of the preceding
  // layout.
  EXPECT_EQ(split->positionOfDividerAtIndex(2), 902.9);
  // A dictionary without the arranger's key leaves it alone.
  split->layOutPanes({150, 300, 450.9});
  manager->setLayoutSizes(pf::Value::dictionary());
  // 150 is this layout's own edge; the 200 kept earlier would show that old sizes were applied.
  EXPECT_EQ(split->positionOfDividerAtIndex(0), 150);
}

}  // namespace
