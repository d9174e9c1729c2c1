// The automatic splitter and the objects that keep views in step with their containers.
#include <gtest/gtest.h>

#include "app/core/Window/AutomaticSplitterDelegate.h"
#include "app/core/Window/SplitterNotifier.h"
#include "app/core/Window/SplitterResizeHelper.h"
#include "app/core/Window/ViewToolbarSplitterController.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

// A vertical split 700 wide with a 1-point divider: the automatic pane first (200), the
// user's pane after it, both under one automatic delegate and a toggle button.
struct AutomaticSplit {
  // The frames add up to the split's width, 200 + 1 + 499 = 700, so the panes already tile it
  // before the delegate is attached.
  pf::Ref<pf::SplitView> split = pf::make<pf::SplitView>(pf::Rect(0, 0, 700, 400), true);
  pf::Ref<pf::View> automatic = pf::make<pf::View>(pf::Rect(0, 0, 200, 400));
  pf::Ref<pf::View> user = pf::make<pf::View>(pf::Rect(201, 0, 499, 400));
  pf::Ref<pf::Button> toggle = pf::make<pf::Button>();
  pf::Ref<AutomaticSplitterDelegate> d = pf::make<AutomaticSplitterDelegate>();
  // The delegate is attached to the split last, when it already knows both panes and the button,
  // so the split cannot consult it half set up.
  AutomaticSplit() {
    split->addSubviews({automatic, user});
    d->setSplitView(split.get());
    d->setAutomaticView(automatic.get());
    d->setUserView(user.get());
    d->setSplitterControl(1, toggle.get());
    split->setDelegate(d.get());
  }
};

// What a double-click on the divider sends when a target takes it.
class DividerTarget : public pf::Object {
 public:
  void dividerDoubleClicked(pf::Object*) { ++clicks; }
  // The table ties the action's name to the method, which is how the string passed to setAction
  // reaches dividerDoubleClicked. It is built once, on the first call.
  const pf::MethodTable& methods() const override {
    static const auto table =
        pf::MethodTable::of<DividerTarget>(pf::Object::classMethods())
            .action("dividerDoubleClicked:", &DividerTarget::dividerDoubleClicked);
    return table;
  }
  int clicks = 0;
};

class SplitterDelegatesTest : public ::testing::Test {
 protected:
  // Its driver runs the work that the delegate puts off: checks made before runUntilIdle see the
  // request under way, checks after it see the result.
  pf::test::TestRuntime rt;
};

TEST_F(SplitterDelegatesTest, TheAutomaticPaneClosesAndOpensOnTheNextPassWithinItsLimits) {
  AutomaticSplit s;
  s.d->closeAutomaticView();
  EXPECT_FALSE(s.toggle->isEnabled());  // under way
  EXPECT_FALSE(s.automatic->isHidden());
  rt.driver().runUntilIdle();
  EXPECT_TRUE(s.automatic->isHidden());
  EXPECT_TRUE(s.toggle->isEnabled());
  // The hidden pane gives up its 200 points but the divider keeps its one: 700 - 1 = 699.
  EXPECT_EQ(s.user->frame().width(), 699);
  EXPECT_EQ(s.d->maxAutomaticViewConstraint(), 0);  // zero while closed

  // Locked: nothing happens, the controls stay as they are.
  s.d->lock();
  s.d->openAutomaticView();
  // The loop is drained before looking, so an opening that the lock had merely postponed would
  // show up here.
  rt.driver().runUntilIdle();
  EXPECT_TRUE(s.automatic->isHidden());
  EXPECT_TRUE(s.toggle->isEnabled());
  s.d->unlock();

  s.d->openAutomaticView();
  rt.driver().runUntilIdle();
  EXPECT_FALSE(s.automatic->isHidden());
  EXPECT_EQ(s.automatic->frame().width(), 200);
  EXPECT_EQ(s.user->frame(), pf::Rect(201, 0, 499, 400));
  // -1 means no limit: in the table of cases further down, a drag to 450 goes through under it.
  EXPECT_EQ(s.d->maxAutomaticViewConstraint(), -1);

  // A minimum above the saved size opens it at the minimum.
  s.d->setMinAutomaticViewConstraint(80);
  // 50 is below the minimum of 80. The two calls after this one act at once, without a pass of the
  // loop, so the width can be read straight away.
  s.d->setAutomaticViewSize(50);
  s.d->doCloseAutomaticView();
  s.d->doOpenAutomaticView();
  EXPECT_EQ(s.automatic->frame().width(), 80);
}

TEST_F(SplitterDelegatesTest, AClosedPaneWithNoSizeStaysClosedAndTheControlsComeBack) {
  AutomaticSplit s;
  // A width of 0 leaves no size to open to. The request still has to run to its end, since a
  // button left disabled could not be used to try again.
  s.automatic->setFrame(pf::Rect(0, 0, 0, 400));
  s.automatic->setHidden(true);
  s.d->openAutomaticView();
  rt.driver().runUntilIdle();
  EXPECT_TRUE(s.automatic->isHidden());
  EXPECT_TRUE(s.toggle->isEnabled());
}

TEST_F(SplitterDelegatesTest, SizesAndDraggedDividersKeepTheLimits) {
  AutomaticSplit s;
  s.d->setMinUserViewConstraint(310);
  // A size is judged by what it leaves: 700 - 1 - size must reach 310, so 389 is the largest that
  // passes.
  EXPECT_FALSE(s.d->validAutomaticViewSize(500));  // 199 left for the user's pane
  EXPECT_TRUE(s.d->validAutomaticViewSize(300));   // 399 left
  struct Case {
    double amax, umin, dragTo, expected;
  };
  // A maximum of 300 stops the drag to 350 at 300. A user minimum of 310 stops 450 at 700 - 1 -
  // 310 = 389. With -1 for both, the divider goes to 450. Each case sets both limits, so none is
  // left over from the case before.
  for (const Case& c : {Case{300, -1, 350, 300}, Case{-1, 310, 450, 389}, Case{-1, -1, 450, 450}}) {
    SCOPED_TRACE(c.dragTo);
    s.d->setMaxAutomaticViewConstraint(c.amax);
    s.d->setMinUserViewConstraint(c.umin);
    s.split->dragDividerAtIndex(0, c.dragTo);
    EXPECT_EQ(s.split->positionOfDividerAtIndex(0), c.expected);
  }
  // A narrower split keeps the user's minimum.
  s.d->setMinUserViewConstraint(310);
  // The last case left the divider at 450, which in a split of 600 would give the user's pane only
  // 149 points. Its minimum pushes the divider back to 600 - 1 - 310 = 289.
  s.split->setFrame(pf::Rect(0, 0, 600, 400));
  EXPECT_EQ(s.user->frame().width(), 310);
}

TEST_F(SplitterDelegatesTest, ADoubleClickOnTheDividerSendsTheActionOnceOrTogglesThePane) {
  AutomaticSplit s;
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 700, 400));
  window->contentView()->addSubview(s.split);
  pf::Event click;
  click.type = pf::EventType::LeftMouseDown;
  click.clickCount = 2;
  // The event names its window by number, so the split has to sit in a window for the click to
  // reach it.
  click.windowNumber = window->windowNumber();
  click.x = 200.5;  // on the divider
  click.y = 100;
  click.timestamp = 1;

  auto target = pf::make<DividerTarget>();
  s.d->setTarget(target.get());
  s.d->setAction("dividerDoubleClicked:");
  pf::Application::shared().sendEvent(click);
  EXPECT_EQ(target->clicks, 1);
  // The same event asked about again acts no more.
  EXPECT_EQ(s.d->canCollapseSubview(*s.split, *s.automatic), std::optional<bool>(false));
  // Asking about collapsing is what makes the delegate look at the current click. The repeated
  // question gets a plain no, and the count stays at 1 because this click was already acted on.
  EXPECT_EQ(target->clicks, 1);
  rt.driver().runUntilIdle();
  EXPECT_FALSE(s.automatic->isHidden());

  // Without a target the double-click closes the pane.
  s.d->setTarget(nullptr);
  // A new timestamp makes this a different click from the one already handled.
  click.timestamp = 2;
  pf::Application::shared().sendEvent(click);
  rt.driver().runUntilIdle();
  EXPECT_TRUE(s.automatic->isHidden());
}

TEST_F(SplitterDelegatesTest, AViewKeepsItsMarginsAndASplitFollowsItsContainer) {
  auto super = pf::make<pf::View>(pf::Rect(0, 0, 400, 300));
  // Margins of 10 and 30 across and 20 and 40 down leave 360 by 240. At 500 by 350 the same
  // margins leave 500 - 40 = 460 and 350 - 60 = 290.
  auto sub = pf::make<pf::View>(pf::Rect(10, 20, 400 - 10 - 30, 300 - 20 - 40));
  super->addSubview(sub);
  auto helper = pf::make<SplitterResizeHelper>();
  helper->setSubview(sub.get());
  helper->setSuperview(super.get());
  // Called by hand because no interface file is loaded here, and only after both views are set,
  // since the helper works on the pair.
  helper->awakeFromNib();
  super->setFrame(pf::Rect(0, 0, 500, 350));
  EXPECT_EQ(sub->frame(), pf::Rect(10, 20, 460, 290));

  auto container = pf::make<pf::View>(pf::Rect(0, 0, 300, 100));
  auto split = pf::make<pf::SplitView>(pf::Rect(0, 0, 300, 100), true);
  split->addSubviews({pf::make<pf::View>(pf::Rect(0, 0, 100, 100)),
                      pf::make<pf::View>(pf::Rect(101, 0, 199, 100))});
  container->addSubview(split);
  auto notifier = pf::make<SplitterNotifier>();
  notifier->setSplitter(split.get());
  notifier->setSuperview(container.get());
  notifier->awakeFromNib();
  // Panes out of place until the container changes size: then they fit the split again.
  split->subviews()[0]->setFrame(pf::Rect(0, 0, 50, 100));
  // The first pane now ends at 50 while the second still starts at 101. The split itself stays 300
  // wide, so the panes are fitted to 300 and not to the container's 600.
  container->setFrame(pf::Rect(0, 0, 600, 100));
  EXPECT_EQ(split->subviews()[1]->frame().minX(), split->subviews()[0]->frame().maxX() + 1);
  EXPECT_EQ(split->subviews()[1]->frame().maxX(), 300);
}

// A toolbar split: toolbar, content; the pop-up toolbar has three tabs.
struct ToolbarSplit {
  pf::Ref<pf::Window> window = pf::make<pf::Window>(pf::Rect(0, 0, 300, 200));
  pf::Ref<pf::SplitView> split = pf::make<pf::SplitView>(pf::Rect(0, 0, 300, 200), false);
  pf::Ref<pf::View> toolbar = pf::make<pf::View>();
  pf::Ref<pf::View> popup = pf::make<pf::View>(pf::Rect(0, 0, 300, 32));
  pf::Ref<pf::TabView> tabs = pf::make<pf::TabView>(pf::Rect(0, 0, 300, 32));
  pf::Ref<pf::TextField> field = pf::make<pf::TextField>(pf::Rect(0, 0, 100, 22));
  explicit ToolbarSplit(pf::Ref<ViewToolbarSplitterController> controller) : c(controller) {
    // 32 + 1 + 167 fills the height of 200. The toolbar is not added here: the controller puts it
    // into the first of these panes.
    split->addSubviews({pf::make<pf::View>(pf::Rect(0, 0, 300, 32)),
                        pf::make<pf::View>(pf::Rect(0, 33, 300, 167))});
    window->contentView()->addSubview(split);
    for (int i = 0; i < 3; ++i)
      tabs->addTabViewItem(pf::make<pf::TabViewItem>(std::to_string(i), pf::make<pf::View>()));
    popup->addSubviews({tabs, field});
    c->setSplitter(split.get());
    c->setToolbar(toolbar.get());
    c->setPopupToolbar(popup.get());
    c->setPopupTab(tabs.get());
    c->setSearchField(field.get());
    split->setDelegate(c.get());
    // Called by hand, as the last step, so that the controller finds its outlets set and is
    // already the split's delegate.
    c->awakeFromNib();
  }
  pf::Ref<pf::Button> button(long tag) {
    auto b = pf::make<pf::Button>();
    b->setTag(tag);
    return b;
  }
  pf::Ref<ViewToolbarSplitterController> c;
};

TEST_F(SplitterDelegatesTest, APopUpToolbarOpensSwitchesTabsAndClosesBetweenFixedBars) {
  ToolbarSplit s(pf::make<ViewToolbarSplitterController>());
  EXPECT_EQ(s.toolbar->superview(), s.split->subviews()[0].get());
  EXPECT_EQ(s.c->getPopupToolbarTag(), -1);
  int modeNotices = 0;
  auto token = pf::NotificationCenter::defaultCenter().observe(
      ViewToolbarSplitterController::kTextToolModeNotification, pf::Value(),
      [&](const pf::Notification&) { ++modeNotices; });

  // Choosing a tab while the pop-up is closed does not show in its tag, which stays -1 until the
  // pop-up opens.
  s.tabs->selectTabViewItemAtIndex(2);
  s.c->focusSearchField();  // opens it without changing its tab
  EXPECT_TRUE(s.c->popOpen());
  ASSERT_EQ(s.split->subviews().size(), 3u);
  EXPECT_EQ(s.split->subviews()[1].get(), s.popup.get());
  EXPECT_EQ(s.c->getPopupToolbarTag(), 2);
  EXPECT_EQ(s.window->firstResponder(), s.field.get());
  // Two bars of 32, each with a 1-point divider, come first: 2 × 33 = 66, which leaves 200 - 66 =
  // 134 for the content.
  EXPECT_EQ(s.split->subviews()[2]->frame(), pf::Rect(0, 66, 300, 134));

  s.c->togglePopupToolbar(s.button(1).get());  // another tab: switch, stay open
  EXPECT_TRUE(s.c->popOpen());
  EXPECT_EQ(s.c->getPopupToolbarTag(), 1);
  s.c->togglePopupToolbar(s.button(1).get());  // the shown tab: close
  EXPECT_FALSE(s.c->popOpen());
  EXPECT_EQ(s.c->getPopupToolbarTag(), -1);
  EXPECT_EQ(s.split->subviews().size(), 2u);
  // Three changes, three notices: the opening, the switch to tab 1 and the closing.
  EXPECT_EQ(modeNotices, 3);
  // No divider can be dragged.
  s.split->dragDividerAtIndex(0, 120);
  EXPECT_EQ(s.split->positionOfDividerAtIndex(0), 32);

  struct Case {
    double toolbar, height, first, content;
  };
  // A height of 20 is less than the bar's 32, so the bar takes all of it and the content gets 0,
  // not a negative height. With the large controller's bar of 42, the content gets 300 - 42 - 1 =
  // 257.
  for (const Case& c : {Case{32, 20, 20, 0}, Case{42, 300, 42, 257}}) {
    SCOPED_TRACE(c.toolbar);
    ToolbarSplit t(c.toolbar == 32 ? pf::make<ViewToolbarSplitterController>()
                                   : pf::make<LargeViewToolbarSplitterController>());
    t.split->setFrame(pf::Rect(0, 0, 300, c.height));
    EXPECT_EQ(t.split->subviews()[0]->frame().height(), c.first);
    EXPECT_EQ(t.split->subviews()[1]->frame().height(), c.content);
  }
}

}  // namespace
