// Split views and their controllers, tab views, segmented controls and the view-tree dump.
#include <gtest/gtest.h>

#include <vector>

#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/SplitViewController.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/ViewTreeDump.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class SplitViewTest : public uitest::UiTest {};

// A delegate that clamps divider 0 and records the resize notices.
class ClampingDelegate : public pf::Object, public pf::SplitViewDelegate {
 public:
  // Limits divider 0 to 100 through 300 and hands back the position asked for at other dividers,
  // so a test can move those freely.
  std::optional<double> constrainSplitPosition(pf::SplitView&, double p, long i) override {
    return i == 0 ? std::clamp(p, 100.0, 300.0) : p;
  }
  std::optional<double> constrainMaxCoordinate(pf::SplitView&, double proposed, long) override {
    return std::min(proposed, maxAnswer);
  }
  void splitViewDidResizeSubviews(const pf::Notification& n) override {
    // A key missing from the notice gives a null pointer; it is recorded as divider -1 or as not
    // moved by the user.
    const pf::Value* divider = n.userInfo().find(pf::SplitView::DividerIndexKey);
    const pf::Value* user = n.userInfo().find(pf::SplitView::UserResizeKey);
    notices.push_back({divider ? divider->integerValue() : -1, user && user->boolValue()});
  }
  // Large enough that the minimum above returns the proposed limit unchanged until a test lowers
  // it.
  double maxAnswer = 1e9;
  std::vector<std::pair<long long, bool>> notices;
};

pf::Ref<pf::SplitView> threePanes(bool vertical, double w, double h) {
  auto split = pf::make<pf::SplitView>(pf::Rect(0, 0, w, h), vertical);
  for (int i = 0; i < 3; ++i)
    split->addSubview(pf::make<pf::View>());
  return split;
}

// Measures each pane along the direction the split view divides: widths when it is vertical,
// heights when it is stacked. A collapsed pane counts as 0.
std::vector<double> lengths(const pf::SplitView& split) {
  std::vector<double> out;
  for (const auto& pane : split.subviews())
    out.push_back(split.lengthOf(pane->frame()));
  return out;
}

TEST_F(SplitViewTest, DividersMoveWithinTheDelegatesConstraintsAndSayWhoMovedThem) {
  auto split = threePanes(true, 700, 400);
  // The lengths and two 1-point dividers fill the width: 200 + 1 + 200 + 1 + 298 = 700. Divider 0
  // therefore starts at 200 and divider 1 at 401.
  split->layOutPanes({200, 200, 298});
  auto delegate = pf::make<ClampingDelegate>();
  split->setDelegate(delegate.get());
  struct Case {
    double asked, maxAnswer, expected;
  };
  // The first two cases hit the ends of the delegate's clamp and the third passes through. In the
  // last, 250 is within the clamp but the lower maximum coordinate cuts it to 180.
  for (const Case& c :
       {Case{50, 1e9, 100}, Case{350, 1e9, 300}, Case{250, 1e9, 250}, Case{250, 180, 180}}) {
    SCOPED_TRACE(c.asked);
    delegate->maxAnswer = c.maxAnswer;
    split->setPositionOfDividerAtIndex(c.asked, 0);
    EXPECT_EQ(split->positionOfDividerAtIndex(0), c.expected);
    // The second pane starts one divider later and keeps its far edge.
    EXPECT_EQ(split->subviews()[1]->frame().minX(), c.expected + 1);
    EXPECT_EQ(split->positionOfDividerAtIndex(1), 401);
    EXPECT_EQ(split->subviews()[1]->frame().height(), 400);
  }
  // Drops whatever the moves above recorded, so that the single notice expected below can only
  // come from the drag.
  delegate->notices.clear();
  delegate->maxAnswer = 1e9;
  split->dragDividerAtIndex(1, 500);
  EXPECT_EQ(split->positionOfDividerAtIndex(1), 500);
  ASSERT_EQ(delegate->notices.size(), 1u);
  EXPECT_EQ(delegate->notices[0], std::make_pair(1LL, true));
}

TEST_F(SplitViewTest, AStackedSplitViewIsFlippedAndAdjustsInProportionSkippingCollapsedPanes) {
  auto split = threePanes(false, 300, 302);
  split->layOutPanes({100, 100, 100});
  EXPECT_TRUE(split->isFlipped());
  // The third pane starts after two panes and two dividers, 100 + 1 + 100 + 1 = 202, counted from
  // the top because the view is flipped.
  EXPECT_EQ(split->subviews()[2]->frame(), pf::Rect(0, 202, 300, 100));
  split->setFrame(pf::Rect(0, 0, 300, 602));
  EXPECT_EQ(lengths(*split), (std::vector<double>{200, 200, 200}));
  split->subviews()[1]->setHidden(true);
  // Both dividers still take their point beside the hidden pane: 602 - 2 leaves 600, shared
  // equally by the two visible panes, which were equal before.
  split->adjustSubviews();
  EXPECT_EQ(lengths(*split), (std::vector<double>{300, 0, 300}));
}

// A pane controller with a view of a given length.
pf::Ref<pf::SplitViewItem> paneItem(double width, double min, double max, float priority) {
  auto vc = pf::make<pf::ViewController>();
  vc->setView(pf::make<pf::View>(pf::Rect(0, 0, width, 10)));
  auto item = pf::make<pf::SplitViewItem>(vc);
  item->setMinimumThickness(min);
  // A maximum of -1 means no upper limit: the list pane below is given it and grows to 1000.
  item->setMaximumThickness(max);
  item->setHoldingPriority(priority);
  return item;
}

TEST_F(SplitViewTest, AControllerGivesResizesToTheLowestHoldingPriorityWithinTheLimits) {
  auto controller = pf::make<pf::SplitViewController>(true);
  auto side = paneItem(300, 128, 400, 251);
  auto list = paneItem(500, 200, -1, 250);
  auto detail = paneItem(398, 100, -1, 250);
  controller->addSplitViewItem(side);
  controller->addSplitViewItem(list);
  controller->addSplitViewItem(detail);
  pf::SplitView* split = controller->splitView();
  ASSERT_TRUE(split);
  // 300 + 500 + 398 and two dividers make exactly 1200, so the panes keep the lengths their views
  // came with.
  split->setFrame(pf::Rect(0, 0, 1200, 500));
  EXPECT_EQ(lengths(*split), (std::vector<double>{300, 500, 398}));
  struct Case {
    double width;
    std::vector<double> expected;
  };
  // Growth goes to list and detail in proportion; the side bar gives way only when they are
  // at their minimums; below every minimum the lowest priority gives way all the same.
  for (const Case& c :
       {Case{2098, {300, 1000, 796}}, Case{1200, {300, 500, 398}}, Case{602, {300, 200, 100}},
        Case{530, {228, 200, 100}}, Case{430, {128, 200, 100}}, Case{400, {128, 170, 100}}}) {
    SCOPED_TRACE(c.width);
    // Each width is applied to the result of the one before. At 2098 the side keeps 300 and the
    // other two share 1796 as 500 to 398, giving 1000 and 796. At 530 they stand at 200 and 100,
    // so the side gets 528 - 300 = 228. At 400 the side stops at its minimum of 128 and the list
    // falls to 398 - 128 - 100 = 170.
    split->setFrame(pf::Rect(0, 0, c.width, 500));
    std::vector<double> got = lengths(*split);
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
  }
  // The divider keeps each neighbour within its limits.
  split->setFrame(pf::Rect(0, 0, 1200, 500));
  // The side's own limits decide both drags: 20 stops at its minimum of 128, 900 at its maximum of
  // 400.
  split->dragDividerAtIndex(0, 20);
  EXPECT_EQ(split->positionOfDividerAtIndex(0), 128);
  split->dragDividerAtIndex(0, 900);
  EXPECT_EQ(split->positionOfDividerAtIndex(0), 400);
  split->dragDividerAtIndex(1, 1200);
  EXPECT_EQ(split->positionOfDividerAtIndex(1), 1200 - 1 - 100);  // the detail's minimum
  // Collapsing gives the pane's length to the others; opening again takes it back.
  detail->setCanCollapse(true);
  // With the side at 400, a divider at 800 leaves 399 on either side of it. Collapsing the detail
  // hands its 399 to the list, making 798, since the side is already at its maximum.
  split->setPositionOfDividerAtIndex(800, 1);
  detail->setCollapsed(true);
  EXPECT_TRUE(split->subviews()[2]->isHidden());
  EXPECT_EQ(lengths(*split), (std::vector<double>{400, 798, 0}));
  detail->setCollapsed(false);
  EXPECT_EQ(lengths(*split), (std::vector<double>{400, 399, 399}));
}

TEST_F(SplitViewTest, ATabViewShowsOnlyItsSelectedItemFillingIt) {
  auto tabs = pf::make<pf::TabView>(pf::Rect(0, 0, 400, 300));
  auto a = pf::make<pf::TabViewItem>("a", pf::make<pf::View>());
  auto b = pf::make<pf::TabViewItem>("b", pf::make<pf::View>());
  tabs->addTabViewItem(a);
  tabs->addTabViewItem(b);
  // The first item added becomes the selected one without being asked for.
  EXPECT_EQ(tabs->selectedTabViewItem(), a.get());
  tabs->selectTabViewItemAtIndex(1);
  ASSERT_EQ(tabs->subviews().size(), 1u);
  EXPECT_EQ(tabs->subviews()[0].get(), b->view());
  tabs->setFrame(pf::Rect(0, 0, 500, 350));
  EXPECT_EQ(b->view()->frame(), pf::Rect(0, 0, 500, 350));
  // Removing the selected item moves the selection to the one that is left; the removed item then
  // has no index.
  tabs->removeTabViewItem(*b);
  EXPECT_EQ(tabs->selectedTabViewItem(), a.get());
  EXPECT_EQ(tabs->indexOfTabViewItem(b.get()), -1);

  auto segments = pf::make<pf::SegmentedControl>();
  segments->setSegmentCount(3);
  // The tag comes first, then the segment: selecting by tag 7 picks segment 2. An unknown tag
  // returns false and leaves the selection alone.
  segments->setTag(7, 2);
  EXPECT_TRUE(segments->selectSegmentWithTag(7));
  EXPECT_EQ(segments->integerValue(), 2);
  EXPECT_FALSE(segments->selectSegmentWithTag(9));
  EXPECT_EQ(segments->selectedSegment(), 2);
}

TEST_F(SplitViewTest, TheDumpGivesOneLinePerViewWithClassIdentifierFrameAndWhatItShows) {
  auto window = pf::make<pf::Window>(pf::Rect(10, 20, 300, 200));
  window->setTitle(pf::String(u"Main"));
  auto split = pf::make<pf::SplitView>(pf::Rect(0, 0, 300, 200), true);
  split->setIdentifier("split");
  // The fractions are exact in binary, so they print as written, and the quotes inside the text
  // check that the dump escapes them.
  auto field = pf::make<pf::TextField>(pf::Rect(0.5, 0, 149.25, 200), pf::String(u"say \"hi\""));
  field->setIdentifier("field");
  auto hidden = pf::make<pf::View>(pf::Rect(151, 0, 149, 200));
  hidden->setHidden(true);
  // Adding panes does not lay them out again, so the dump shows the frames given above. Children
  // appear in the order added, two spaces deeper than their parent, and a hidden view keeps its
  // line.
  split->addSubviews({field, hidden});
  window->contentView()->addSubview(split);
  EXPECT_EQ(pf::dumpWindow(*window),
            "window 10 20 300 222 title \"Main\"\n"
            "  pf::View \"\" 0 0 300 200\n"
            "    pf::SplitView \"split\" 0 0 300 200 vertical\n"
            "      pf::TextField \"field\" 0.5 0 149.25 200 value \"say \\\"hi\\\"\"\n"
            "      pf::View \"\" 151 0 149 200 hidden\n");
}

}  // namespace
