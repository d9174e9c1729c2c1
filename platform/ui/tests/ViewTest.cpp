/*
 * Tests the geometry and hierarchy of views: converting points between flipped and unflipped
 * views, finding the view under a click, choosing the help text at a point, and moving views
 * between parents. Each test builds its own small view tree and checks it from outside through the
 * results of conversions, click counts and lookups. Overlapping rectangles and differing flips are
 * chosen so that a wrong order or a wrong sign gives a different result.
 */
#include <gtest/gtest.h>

#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class Flippable : public pf::View {
 public:
  Flippable(pf::Rect frame, bool flipped) : pf::View(frame), flipped_(flipped) {}
  bool isFlipped() const override { return flipped_; }

 private:
  bool flipped_;
};

class ViewTest : public uitest::UiTest {};

TEST_F(ViewTest, PointsConvertByTheFourFlipPairings) {
  // A 100 × 50 child at (10, 20) of a 300 × 200 parent at the window's origin; the child's
  // bounds are scrolled by (5, 7). The point (1, 2) of the child, in the window:
  struct Case {
    const char* name;
    bool parentFlipped, childFlipped;
    pf::Point inParent;  // where the child's point lands in the parent
  };
  // With equal flips the point is frame origin plus point minus bounds origin: (10+1-5, 20+2-7) =
  // (6, 15). With different flips y is measured from the child's far edge instead: the child spans
  // 20 to 70 in the parent, and 70-(2-7) = 75.
  const Case cases[] = {
      {"neither flipped", false, false, {10 + 1 - 5, 20 + 2 - 7}},
      {"both flipped", true, true, {10 + 1 - 5, 20 + 2 - 7}},
      {"child flipped", false, true, {10 + 1 - 5, 20 + 50 - (2 - 7)}},
      {"parent flipped", true, false, {10 + 1 - 5, 20 + 50 - (2 - 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = pf::make<pf::Window>(pf::Rect(0, 0, 300, 200));
    auto parent = pf::make<Flippable>(pf::Rect(0, 0, 300, 200), c.parentFlipped);
    w->setContentView(parent);
    auto child = pf::make<Flippable>(pf::Rect(10, 20, 100, 50), c.childFlipped);
    child->setBoundsOrigin(pf::Point{5, 7});
    parent->addSubview(child);
    pf::Point p = child->convertPointTo(pf::Point{1, 2}, parent.get());
    EXPECT_EQ(p, c.inParent);
    // The inverse must undo the same flip and scroll, so the trip back has to return exactly the
    // starting point.
    EXPECT_EQ(child->convertPointFrom(p, parent.get()), (pf::Point{1, 2}));
    // And through the window's base coordinates (not flipped), there and back.
    pf::Point base = child->convertPointTo(pf::Point{1, 2}, nullptr);
    EXPECT_EQ(child->convertPointFrom(base, nullptr), (pf::Point{1, 2}));
  }
}

TEST_F(ViewTest, ClicksGoToTheTopmostVisibleViewUnderThePointer) {
  struct Target : pf::View {
    using pf::View::View;
    int downs = 0;
    void mouseDown(const pf::Event&) override { ++downs; }
  };
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 300, 200));
  auto below = pf::make<Target>(pf::Rect(0, 0, 100, 100));
  auto above = pf::make<Target>(pf::Rect(50, 50, 100, 100));
  // The order of this list is the stacking order: the later view lies on top where the two
  // overlap, between 50 and 100 on both axes.
  w->contentView()->addSubviews({below, above});
  w->makeKeyAndOrderFront();
  pf::Event click;
  click.type = pf::EventType::LeftMouseDown;
  click.windowNumber = w->windowNumber();
  auto at = [&](double x, double y) {
    click.x = x;
    click.y = y;
    app().sendEvent(click);
  };
  at(60, 60);  // both: the one added last is on top
  at(10, 10);
  above->setHidden(true);
  at(60, 60);
  at(120, 120);  // only the hidden one is there: the content view takes it
  // The first click went to the upper view. The lower one got the click at (10, 10), outside the
  // upper one, and the click at (60, 60) after the upper one was hidden.
  EXPECT_EQ(above->downs, 1);
  EXPECT_EQ(below->downs, 2);
}

TEST_F(ViewTest, HelpRectanglesStackOverTheViewsOwnHelpText) {
  auto view = pf::make<pf::View>(pf::Rect(0, 0, 200, 100));
  auto owner = pf::make<pf::Object>();
  EXPECT_EQ(view->toolTipAtPoint(pf::Point{10, 10}), nullptr);
  view->setToolTip(u"Whole view");
  const long lower = view->addToolTipRect(pf::Rect(0, 0, 100, 100), u"Lower", owner.get());
  const long upper = view->addToolTipRect(pf::Rect(50, 0, 100, 100), u"Upper", owner.get());
  EXPECT_NE(lower, upper);
  // The rectangles cover x from 0 to 100 and from 50 to 150. At 60 both match and the one added
  // later wins; at 180 neither does and the view's own text is used.
  struct Case {
    pf::Point at;
    const char16_t* text;
  } cases[] = {{{10, 10}, u"Lower"}, {{60, 10}, u"Upper"}, {{180, 10}, u"Whole view"}};
  for (const Case& c : cases)
    EXPECT_EQ(*view->toolTipAtPoint(c.at), c.text);
  // Removal goes by the number that addToolTipRect returned. The rectangle underneath then shows
  // through again at the same point.
  view->removeToolTip(upper);
  EXPECT_EQ(*view->toolTipAtPoint(pf::Point{60, 10}), u"Lower");
  ASSERT_EQ(view->toolTipRects().size(), 1u);
  EXPECT_EQ(view->toolTipRects()[0].owner.get(), owner.get());
}

TEST_F(ViewTest, SubviewMovesBetweenParentsAndTakesItsWindow) {
  auto w = pf::make<pf::Window>();
  auto a = pf::make<pf::View>();
  auto b = pf::make<pf::View>();
  auto v = pf::make<pf::View>();
  w->contentView()->addSubview(a);
  a->addSubview(v);
  EXPECT_EQ(v->window(), w.get());
  b->addSubview(v);  // leaves a
  EXPECT_TRUE(a->subviews().empty());
  EXPECT_EQ(v->superview(), b.get());
  // The new parent is in no window, so the view must lose the one it had through its old parent.
  EXPECT_EQ(v->window(), nullptr);
  v->addSubview(b);  // a view can't hold its own ancestor
  EXPECT_TRUE(v->subviews().empty());
  b->setTag(7);
  // Adding the parent has to give the window to the whole subtree: the view gets it here without
  // being touched itself.
  w->contentView()->addSubview(b);
  EXPECT_EQ(w->contentView()->viewWithTag(7), b.get());
  EXPECT_EQ(v->window(), w.get());
}

}  // namespace
