/*
 * Lays out a strip of controls at different widths and checks which ones move to its overflow
 * menu, in what order, and whether they come back. A change of width drives the layout, after
 * which the tests read hidden flags and menu titles. Menu items are also triggered by hand to see
 * that they act on the hidden controls behind them. The last tests drive a helper that enables and
 * hides a control on idle notifications. A single target counts actions and answers validation for
 * the fixture's controls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/Application/CIdleUpdateTask.h"
#include "app/core/Window/SubviewToolbar.h"
#include "app/core/Window/ValidatedSubviewToolbarItemHelper.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Box.h"
#include "pf/ui/Button.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/ValidatedItem.h"
#include "pf/ui/Window.h"

namespace {

class PaneTarget : public pf::Object {
 public:
  // Shared by the controls of the fixture, so expected counts add up within a test: 1 after the
  // toggle, 2 after the segments.
  int acted = 0;
  // The answer given to validation; a test flips it and then posts an idle notice to have it
  // applied.
  bool enable = true;
  void act(pf::Object*) { ++acted; }
  bool validateUserInterfaceItem(pf::ValidatedItem&) { return enable; }
  // Selectors are looked up by text in this table, so the strings must match those passed to
  // setAction. It extends the base table, which keeps the inherited entries reachable.
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<PaneTarget>(pf::Object::classMethods())
            .action("act:", &PaneTarget::act)
            .method("validateUserInterfaceItem:", &PaneTarget::validateUserInterfaceItem);
    return t;
  }
};

// Along the strip the controls cover 0 to 60, 64 to 65, 70 to 130, 140 to 230 and 236 to 296.
// Every width in the tests is chosen against these right edges, so moving a control changes the
// expected results.
class PaneToolbar : public ::testing::Test {
 protected:
  // Members are built in the order of declaration and destroyed in reverse, so the runtime exists
  // before the first view and outlives the last one.
  pf::test::TestRuntime runtime;
  // Must stay above the buttons: their initialisers call button(), which reads this reference.
  pf::Ref<PaneTarget> target = pf::make<PaneTarget>();
  pf::Ref<SubviewToolbar> strip = pf::make<SubviewToolbar>(pf::Rect(0, 0, 300, 24));
  pf::Ref<pf::Button> first = button(pf::Rect(0, 0, 60, 24), "First", 10);
  pf::Ref<pf::Box> separator = pf::make<pf::Box>(pf::Rect(64, 0, 1, 24));
  // Tags rise from left to right (10, 20, 30, 40) and set the order in the overflow menu. The
  // separator is given no tag; its place comes from its next key view.
  pf::Ref<pf::Button> toggle = button(pf::Rect(70, 0, 60, 24), "Toggle", 20);
  pf::Ref<pf::SegmentedControl> segments = pf::make<pf::SegmentedControl>(pf::Rect(140, 0, 90, 24));
  pf::Ref<pf::Button> last = button(pf::Rect(236, 0, 60, 24), "Last", 40);

  pf::Ref<pf::Button> button(pf::Rect frame, const char* title, long tag) {
    auto b = pf::make<pf::Button>(frame, pf::String::literal(title));
    b->setTag(tag);
    b->setTarget(target.get());
    b->setAction("act:");
    return b;
  }
  void SetUp() override {
    toggle->setButtonType(pf::ButtonType::Toggle);
    segments->setSegmentCount(3);
    for (long i = 0; i < 3; ++i)
      segments->setLabel(pf::String::literal(std::to_string(i)), i);
    segments->setSelectedSegment(0);
    segments->setTag(30);
    segments->setTarget(target.get());
    segments->setAction("act:");
    // Ties the separator to the toggle, from whose tag its sort place is worked out.
    separator->setNextKeyView(toggle.get());
    strip->addSubviews({first, separator, toggle, segments, last});
  }
  // Reads the menu from the top, with "-" for a separator. The first entry is the menu's own face
  // with an empty title, so a menu with nothing in it still gives one string. The segmented
  // control is listed as "30", the same text as its tag.
  std::vector<std::string> overflowTitles() {
    std::vector<std::string> out;
    for (const auto& item : strip->expansionMenu()->itemArray())
      out.push_back(item->isSeparatorItem() ? "-" : item->title().displayUtf8());
    return out;
  }
  // The height stays at 24, the height of the controls, so only the horizontal fit changes. The
  // tests rely on the layout having run when this returns.
  void width(double w) { strip->setFrameSize(pf::Size{w, 24}); }
};

TEST_F(PaneToolbar, ControlsThatNoLongerFitMoveToTheOverflowMenu) {
  // The menu button takes the last 30 points: 300 - 30 = 270.
  EXPECT_EQ(strip->expansionMenu()->frame(), pf::Rect(270, 0, 30, 24));
  EXPECT_TRUE(strip->expansionMenu()->isHidden());
  width(300);
  EXPECT_TRUE(strip->expansionMenu()->isHidden());
  EXPECT_EQ(overflowTitles(), std::vector<std::string>{""});

  // The last control sticks out: it goes, the chevron shows, and 30 points go with it.
  width(290);
  EXPECT_TRUE(last->isHidden());
  EXPECT_FALSE(strip->expansionMenu()->isHidden());
  EXPECT_EQ(overflowTitles(), (std::vector<std::string>{"", "Last"}));
  // It follows the right edge: 290 - 30 = 260.
  EXPECT_EQ(strip->expansionMenu()->frame(), pf::Rect(260, 0, 30, 24));

  // Narrower: the reserve of 30 points pushes the segments out too; tags keep the order.
  width(250);
  // 250 - 30 leaves 220 points. The segments end at 230 and go; the toggle ends at 130 and stays.
  EXPECT_TRUE(segments->isHidden());
  EXPECT_FALSE(toggle->isHidden());
  EXPECT_EQ(overflowTitles(), (std::vector<std::string>{"", "30", "Last"}));
  width(100);
  // 100 - 30 leaves 70, so the toggle goes too, while the separator, ending at 65, still fits.
  EXPECT_EQ(overflowTitles(), (std::vector<std::string>{"", "Toggle", "30", "Last"}));
  EXPECT_FALSE(separator->isHidden());
  // With the reserve taken from the start, the first control no longer fits either; the
  // separator sorts just before the control after it.
  width(66);
  // 66 - 30 leaves 36, less than the 60 the first control needs. The separator sorts as 19,
  // between "First" at 10 and "Toggle" at 20.
  EXPECT_EQ(overflowTitles(), (std::vector<std::string>{"", "First", "-", "Toggle", "30", "Last"}));
  EXPECT_TRUE(separator->isHidden());
  // Laying out again adds nothing twice.
  width(65);
  // The face and five controls, the same six as in the pass before.
  EXPECT_EQ(overflowTitles().size(), 6u);

  // At 300 the reserve still holds the last control out; with room for it and the
  // chevron's 30 points everything comes back and the chevron hides.
  width(300);
  // 300 - 30 leaves 270: the segments end at 230 and return, but the last control ends at 296.
  EXPECT_EQ(overflowTitles(), (std::vector<std::string>{"", "Last"}));
  // 330 - 30 leaves 300, enough for the edge at 296.
  width(330);
  EXPECT_EQ(overflowTitles(), std::vector<std::string>{""});
  EXPECT_TRUE(strip->expansionMenu()->isHidden());
  for (auto* v : {first.get(), toggle.get(), last.get()})
    EXPECT_FALSE(v->isHidden());
}

TEST_F(PaneToolbar, APopUpOffersItsOwnMenuEachTimeItOverflows) {
  auto popUp = pf::make<pf::PopUpButton>(pf::Rect(236, 0, 60, 24), true);
  popUp->addItemsWithTitles({u"Sort", u"By Author", u"By Year"});
  popUp->setTag(50);
  // The pop-up takes over the frame of the last control, so it overflows at 290 in the same way.
  last->removeFromSuperview();
  strip->addSubview(popUp);
  // The second round matters: the pop-up's menu is handed to the overflow item and must be
  // released when the control returns, or it could not be offered again.
  for (int round = 0; round < 2; ++round) {
    width(290);
    pf::MenuItem* item = strip->expansionItemForSubview(*popUp);
    ASSERT_TRUE(item) << round;
    EXPECT_TRUE(popUp->isHidden());
    EXPECT_EQ(item->title().displayUtf8(), "Sort");
    // The pop-up's own menu is expected here, not a copy, so choices made in it reach the real
    // control.
    EXPECT_EQ(item->submenu(), popUp->menu());
    width(340);
    EXPECT_FALSE(popUp->isHidden());
    // A menu still attached to the overflow item would have a parent here.
    EXPECT_EQ(popUp->menu()->supermenu(), nullptr);
  }
}

TEST_F(PaneToolbar, AControlAboveOrBelowTheStripDoesNotFit) {
  // The frame now spans 2 to 26 in a strip 24 high. At 310 points there is ample width for this
  // control, so only its vertical position can hide it.
  first->setFrame(pf::Rect(0, 2, 60, 24));
  width(310);
  EXPECT_TRUE(first->isHidden());
}

TEST_F(PaneToolbar, ASeparatorWithoutANextKeyViewIsHiddenButListedNowhere) {
  separator->setNextKeyView(nullptr);
  width(60);
  EXPECT_TRUE(separator->isHidden());
  for (const std::string& t : overflowTitles())
    EXPECT_NE(t, "-");
  // -1 marks a view that has no place in the menu; items with a negative tag are not inserted.
  EXPECT_EQ(SubviewToolbar::getTagForSubview(*separator), -1);
  separator->setNextKeyView(toggle.get());
  // One less than the toggle's tag: 20 - 1 = 19.
  EXPECT_EQ(SubviewToolbar::getTagForSubview(*separator), 19);
}

TEST_F(PaneToolbar, OverflowItemsActForTheirHiddenControls) {
  // 60 - 30 leaves 30 points, so no control fits and each one that can be listed has an item.
  width(60);
  pf::MenuItem* toggleItem = strip->expansionItemForSubview(*toggle);
  ASSERT_TRUE(toggleItem);
  EXPECT_EQ(toggleItem->state(), pf::OffState);
  // One hit has to flip the hidden button, bring the item's mark in line with it and send the
  // button's action once.
  strip->stateHit(toggleItem);
  EXPECT_EQ(toggle->state(), pf::OnState);
  EXPECT_EQ(toggleItem->state(), pf::OnState);
  EXPECT_EQ(target->acted, 1);

  pf::MenuItem* segmentsItem = strip->expansionItemForSubview(*segments);
  ASSERT_TRUE(segmentsItem && segmentsItem->submenu());
  pf::Menu* choices = segmentsItem->submenu();
  ASSERT_EQ(choices->numberOfItems(), 3);
  EXPECT_EQ(choices->itemAtIndex(0)->state(), pf::OnState);
  // The position in the submenu is the segment number, so item 2 selects segment 2. The mark must
  // also leave item 0.
  strip->segmentHit(choices->itemAtIndex(2));
  EXPECT_EQ(segments->selectedSegment(), 2);
  EXPECT_EQ(choices->itemAtIndex(0)->state(), pf::OffState);
  EXPECT_EQ(choices->itemAtIndex(2)->state(), pf::OnState);
  EXPECT_EQ(target->acted, 2);

  pf::MenuItem* lastItem = strip->expansionItemForSubview(*last);
  ASSERT_TRUE(lastItem);
  // A plain button's item carries the button's own target and action, so it needs no handler in
  // the strip as the toggle and segments do.
  EXPECT_EQ(lastItem->target(), target.get());
  EXPECT_EQ(lastItem->action().text(), "act:");
}

TEST_F(PaneToolbar, NegativeTagsStayOutAndEqualTagsKeepTheirOrder) {
  pf::Menu menu;
  menu.addItem(pf::make<pf::MenuItem>(u"face"));
  // Insertion goes by rising tag, after items of equal tag and always below the face. The menu
  // grows as face b, face a b, face a b b2, face zero a b b2; the item tagged -1 is then dropped.
  SubviewToolbar::addItem_withTag_toMenu(pf::make<pf::MenuItem>(u"b"), 5, menu);
  SubviewToolbar::addItem_withTag_toMenu(pf::make<pf::MenuItem>(u"a"), 2, menu);
  SubviewToolbar::addItem_withTag_toMenu(pf::make<pf::MenuItem>(u"b2"), 5, menu);
  SubviewToolbar::addItem_withTag_toMenu(pf::make<pf::MenuItem>(u"zero"), 0, menu);
  SubviewToolbar::addItem_withTag_toMenu(pf::make<pf::MenuItem>(u"gone"), -1, menu);
  std::vector<std::string> titles;
  for (const auto& item : menu.items())
    titles.push_back(item->title().displayUtf8());
  EXPECT_EQ(titles, (std::vector<std::string>{"face", "zero", "a", "b", "b2"}));
}

TEST_F(PaneToolbar, AutoHiddenControlsFollowTheirValidator) {
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 400, 100));
  window->contentView()->addSubview(strip);
  auto helper = pf::make<ValidatedSubviewToolbarItemHelper>();
  helper->setItem(first.get());
  helper->setAutoHide(true);
  // Called by hand because no interface file is loaded. The item and the hiding flag are set
  // before it.
  helper->awakeFromNib();
  // The notice names no window, and the helper acts on it. The notice further down that names
  // another window is ignored.
  auto idle = [] {
    pf::NotificationCenter::defaultCenter().post(CIdleUpdateTask::kNotificationName);
  };
  target->enable = false;
  idle();
  EXPECT_FALSE(first->isEnabled());
  EXPECT_TRUE(first->isHidden());
  // A layout pass shows it again; the next idle pass hides it again.
  width(320);
  EXPECT_FALSE(first->isHidden());
  idle();
  EXPECT_TRUE(first->isHidden());
  target->enable = true;
  idle();
  EXPECT_TRUE(first->isEnabled());
  EXPECT_FALSE(first->isHidden());
  // A notice for another window is not for this control.
  target->enable = false;
  auto other = pf::make<pf::Window>(pf::Rect(0, 0, 10, 10));
  pf::NotificationCenter::defaultCenter().post(CIdleUpdateTask::kNotificationName,
                                               pf::Value(pf::Ref<pf::Window>(other)));
  // The target already answers no, so a control that is still enabled shows that the validator was
  // not applied.
  EXPECT_TRUE(first->isEnabled());
  // After its window closes the helper validates no more.
  pf::NotificationCenter::defaultCenter().post(pf::Window::WillCloseNotification,
                                               pf::Value(pf::Ref<pf::Window>(window)));
  idle();
  // The answer is still no here, so a validation would have disabled the control.
  EXPECT_TRUE(first->isEnabled());
}

TEST_F(PaneToolbar, AControlNobodyValidatesKeepsItsState) {
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 400, 100));
  window->contentView()->addSubview(strip);
  last->setTarget(nullptr);
  last->setAction("noSuchAction:");
  // Starts disabled so that a helper which enables controls without a validator would be noticed.
  // With no target and an action the test target does not list, the state must stay as it was.
  last->setEnabled(false);
  auto helper = pf::make<ValidatedSubviewToolbarItemHelper>();
  helper->setItem(last.get());
  helper->awakeFromNib();
  pf::NotificationCenter::defaultCenter().post(CIdleUpdateTask::kNotificationName);
  EXPECT_FALSE(last->isEnabled());
}

}  // namespace
