/*
 * Checks the app's helpers around the pf framework: text clean-up, file extensions, geometry, a
 * list's select-all toggle, colours and fonts kept in user defaults, event fields, bezier paths,
 * pointer arrays and responder ancestry. Most tests feed literal input to static functions and
 * compare results exactly, or within 1e-9 where path arithmetic would make exact equality brittle.
 * Tests that need tables, defaults or windows create a TestRuntime before those objects, so it is
 * also destroyed after them. The pointing-device value outlives a test, so the last test saves it
 * and puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/Window/ManagerSelectAll.h"
#include "app/core/Window/OZBezierPathExtensions.h"
#include "app/core/Window/OZEventExtensions.h"
#include "app/core/Window/OZFlippedClipView.h"
#include "app/core/Window/OZGeometry.h"
#include "app/core/Window/OZPointerArray.h"
#include "app/core/Window/OZResponderExtension.h"
#include "app/core/Window/OZStringExtensions.h"
#include "app/core/Window/OZUserDefaultsExtension.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Range.h"
#include "pf/ui/ViewController.h"
#include "pf/ui/Window.h"

namespace {

TEST(ClassExtensions, WhitespaceCollapsesAndHyphenatedWordsJoin) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // A hyphen joins two words when a line break follows it, and both hyphen and break then vanish.
  // With a plain space after it, as in "hyphen- kept", the text stays as it is. Leading and
  // trailing whitespace is dropped rather than reduced to one space, so input made of blanks alone
  // gives an empty string.
  const Case cases[] = {
      {u"  two\nwords  ", u"two words"},
      {u"hyphen-\nated word", u"hyphenated word"},
      {u"hyphen- kept", u"hyphen- kept"},
      {u"a \t\r\n  b", u"a b"},
      {u"   \n ", u""},
      {u"", u""},
      {u"one", u"one"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OZStringExtensions::collapsingWhitespaceAndNewlines(c.in), pf::String(c.out));
}

TEST(ClassExtensions, AliensAreRemovedAndOrdinaryCharactersKept) {
  // Outside the 16-bit range, so it is stored as two surrogate units. It must survive although a
  // surrogate standing alone is removed below.
  const std::u16string emoji = u"\U0001F600";
  EXPECT_EQ(OZStringExtensions::removingAliens(u"a\uE000b" + emoji), pf::String(u"ab" + emoji));
  std::u16string lone = u"x";
  lone += char16_t(0xD800);
  // U+F0001 is a private-use character stored as a surrogate pair. Both halves have to go; testing
  // single units against the U+E000 range would miss it.
  lone += u"y\U000F0001z";
  EXPECT_EQ(OZStringExtensions::removingAliens(pf::String(lone)), pf::String(u"xyz"));
}

TEST(ClassExtensions, PathExtensionsAreEnsured) {
  // Extensions to be replaced, in lower case. "Paper.ENL" below shows that the match ignores case.
  const std::vector<std::string> old = {"enl", "txt"};
  struct Case {
    const char* in;
    const char* out;
  };
  // The wanted extension is kept in the spelling it has, so "RFL" is not rewritten. An old
  // extension is replaced, and an unknown one such as ".v2" counts as part of the name and gets
  // ".rfl" appended. The dot in "dir.enl/Paper" belongs to the folder, so the file itself has no
  // extension to replace.
  const Case cases[] = {{"Paper.RFL", "Paper.RFL"}, {"Paper.enl", "Paper.rfl"},
                        {"Paper.ENL", "Paper.rfl"}, {"Paper.v2", "Paper.v2.rfl"},
                        {"Paper", "Paper.rfl"},     {"dir.enl/Paper", "dir.enl/Paper.rfl"}};
  for (const Case& c : cases)
    EXPECT_EQ(OZStringExtensions::ensuringPathExtension(c.in, "rfl", old), c.out) << c.in;
}

TEST(ClassExtensions, GeometryKeepsRectanglesInsideTheirBounds) {
  using R = pf::Rect;
  // Too wide for the bounds: the width is cut from 300 to 100 and x moves from -5 to 0. The
  // vertical extent, 10 to 30, already fits and is untouched.
  EXPECT_EQ(OZGeometry::constrainRect(R(-5, 10, 300, 20), R(0, 0, 100, 100)), R(0, 10, 100, 20));
  // The size fits, so only the origin moves: 90 + 20 passes 100 and x becomes 80, and likewise y
  // goes from 95 to 80.
  EXPECT_EQ(OZGeometry::constrainRect(R(90, 95, 20, 20), R(0, 0, 100, 100)), R(80, 80, 20, 20));
  // Rectangles that merely touch share an edge. The result keeps that edge's place and height with
  // zero width instead of collapsing to a zero rectangle.
  EXPECT_EQ(OZGeometry::intersectionRect(R(0, 0, 10, 10), R(10, 0, 10, 10)), R(10, 0, 0, 10));
  // Each coordinate is clamped by itself: -1 rises to 0 and 50 falls to 10.
  EXPECT_EQ(OZGeometry::constrainPointInRect(pf::Point{-1, 50}, R(0, 0, 10, 10)),
            (pf::Point{0, 10}));
  // On the line's extension but outside the tolerance box: not near.
  EXPECT_FALSE(OZGeometry::pointNearLine({30, 30}, {0, 0}, {10, 10}, 2));
  // Measured at right angles to the line y = x, this point is about 0.71 away and the next one
  // about 2.83, against a tolerance of 2. Both lie within the segment's own box, so the distance
  // decides here, not the box.
  EXPECT_TRUE(OZGeometry::pointNearLine({5, 6}, {0, 0}, {10, 10}, 2));
  EXPECT_FALSE(OZGeometry::pointNearLine({5, 9}, {0, 0}, {10, 10}, 2));
}

// Data source with an adjustable row count and empty cells, which is enough for tests about
// selection. The table is given a raw pointer to it, so the test holds its own reference
// throughout.
class Rows3 : public pf::Object, public pf::TableViewDataSource {
 public:
  // After changing this, call reloadData on the table so that it asks for the count again.
  long n = 0;
  long numberOfRowsInTableView(pf::TableView&) override { return n; }
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn&,
                                                    long) override {
    return {};
  }
};

TEST(ClassExtensions, SelectAllTogglesInTheManagerLists) {
  pf::test::TestRuntime runtime;
  auto rows = pf::make<Rows3>();
  auto table = pf::make<ManagerSelectAll>(pf::Rect(0, 0, 100, 100));
  table->setDataSource(rows.get());
  table->reloadData();
  // The title starts out empty, so any text found in it later was put there by validateMenuItem.
  pf::MenuItem item(u"", pf::Selector("selectAll:"));
  EXPECT_TRUE(table->validateMenuItem(item));
  EXPECT_EQ(item.title(), u"Unselect All");  // an empty list counts as all selected
  // With no rows this must be harmless and leave nothing selected.
  table->selectAll_(nullptr);
  EXPECT_EQ(table->numberOfSelectedRows(), 0);
  rows->n = 3;
  table->reloadData();
  // Validation is what writes the title, so it has to run again after the rows or the selection
  // change and before the title is read.
  table->validateMenuItem(item);
  EXPECT_EQ(item.title(), u"Select All");
  table->selectAll_(nullptr);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0, 1, 2}));
  table->validateMenuItem(item);
  EXPECT_EQ(item.title(), u"Unselect All");
}

}  // namespace

namespace {

TEST(ClassExtensions, ColoursAndFontsRoundTripThroughTheUserDefaults) {
  // Declared first so that it is destroyed last, after the runtime and the defaults that are used
  // within it.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::UserDefaults defaults("org.refloom.extensions-test");
  using U = OZUserDefaultsExtension;
  struct Case {
    pf::Value stored;
    std::optional<pf::Color::Components> colour;
  };
  // The number of entries decides their meaning: one is an opaque grey, two a grey with alpha,
  // three an opaque RGB colour, four RGB with alpha. Entries past the fourth are ignored, like the
  // 9 here. An empty array or a value that is no array gives no colour.
  const Case cases[] = {
      {pf::Value::array({0.5}), pf::Color::Components{0.5, 0.5, 0.5, 1}},
      {pf::Value::array({0.5, 0.25}), pf::Color::Components{0.5, 0.5, 0.5, 0.25}},
      {pf::Value::array({1, 0, 0}), pf::Color::Components{1, 0, 0, 1}},
      {pf::Value::array({0, 1, 0, 0.5, 9}), pf::Color::Components{0, 1, 0, 0.5}},
      {pf::Value::array(), std::nullopt},
      {pf::Value("red"), std::nullopt},
  };
  for (const Case& c : cases) {
    // The cases share one key, so a failed write would leave the previous case's value to be read;
    // the assertion stops the test instead.
    ASSERT_TRUE(defaults.setObject("note", c.stored).ok());
    pf::Ref<pf::Color> colour = U::colorForKey(defaults, "note");
    ASSERT_EQ(static_cast<bool>(colour), c.colour.has_value());
    if (colour) {
      EXPECT_EQ(colour->components(), *c.colour);
    }
  }
  // These components are exact binary fractions, so they can be compared for equality even if
  // stored in single precision.
  U::setColor(defaults, pf::Color::rgb(0.25, 0.5, 0.75, 0.5), "note");
  EXPECT_EQ(U::colorForKey(defaults, "note")->components(),
            (pf::Color::Components{0.25, 0.5, 0.75, 0.5}));
  // A named colour must come back as that named colour and not as a fixed set of components.
  U::setColor(defaults, pf::Color::named("linkColor"), "link");
  EXPECT_EQ(U::colorForKey(defaults, "link"), pf::Color::named("linkColor"));
  // Storing null clears the entry: the key held a colour just before, and reading it now gives
  // null.
  U::setColor(defaults, nullptr, "note");
  EXPECT_EQ(U::colorForKey(defaults, "note"), nullptr);

  EXPECT_EQ(U::fontForKey(defaults, "anchored"), nullptr);
  // Both fonts are written before either is read, so a mix-up between the keys would show as a
  // wrong size.
  U::setFont(defaults, *pf::Font::fontWithName("Courier New", 14), "anchored");
  U::setFont(defaults, *pf::Font::fontWithName("Arial", 9), "free");
  auto font = U::fontForKey(defaults, "anchored");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->familyName(), "Courier New");
  EXPECT_EQ(font->pointSize(), 14);
  EXPECT_EQ(U::fontForKey(defaults, "free")->pointSize(), 9);
}

TEST(ClassExtensions, EventsAnswerMaskedFlagsAndTheirFirstCharacter) {
  // 0x100 is a bit outside the expected masks, so both flag functions have to strip it. The text
  // has two characters to show that the first one is picked.
  pf::Event e = pf::Event::keyDown(0, u"\uF729x", pf::ShiftKeyMask | pf::CommandKeyMask | 0x100);
  EXPECT_EQ(OZEventExtensions::standardModifierFlags(e), pf::ShiftKeyMask | pf::CommandKeyMask);
  EXPECT_EQ(OZEventExtensions::deviceIndependentModifierFlags(e),
            pf::ShiftKeyMask | pf::CommandKeyMask);
  EXPECT_EQ(OZEventExtensions::firstCharacter(e), u'\uF729');
  // An event without characters answers 0 instead of reading past an empty string.
  EXPECT_EQ(OZEventExtensions::firstCharacter(pf::Event{}), 0);
  EXPECT_TRUE(pf::make<OZFlippedClipView>(pf::Rect(0, 0, 10, 10))->isFlipped());
}

TEST(ClassExtensions, RoundedRectanglesKeepTheirBoxAndCapTheRadius) {
  using E = pf::BezierPath::ElementType;
  // Spans x 10 to 110 and y 20 to 50, so half the height is 15 and the middle of either side is at
  // y 35.
  const pf::Rect r(10, 20, 100, 30);
  for (bool left : {true, false}) {
    SCOPED_TRACE(left ? "left" : "right");
    auto make = [&](double radius) {
      return left ? OZBezierPathExtensions::leftRoundedRect(r, radius)
                  : OZBezierPathExtensions::rightRoundedRect(r, radius);
    };
    // A radius above half the height rounds with half the height: the ends are half circles.
    auto path = make(40);
    const pf::Rect b = path->bounds();
    EXPECT_NEAR(b.minX(), 10, 1e-9);
    EXPECT_NEAR(b.minY(), 20, 1e-9);
    EXPECT_NEAR(b.width(), 100, 1e-9);
    EXPECT_NEAR(b.height(), 30, 1e-9);
    ASSERT_GT(path->elementCount(), 2);
    EXPECT_EQ(path->elementAtIndex(0).type, E::MoveTo);
    // The path starts on the square side, opposite the rounding: at (110, 20) when the left is
    // rounded and at (10, 50) when the right is.
    const pf::Point start = OZBezierPathExtensions::associatedPointForElementAtIndex(*path, 0);
    EXPECT_EQ(start.x, left ? 110 : 10);
    EXPECT_EQ(start.y, left ? 20 : 50);
    // The rounded side's extreme point lies on the circle of radius 15.
    bool reachesSide = false;
    // Looks at the points where elements end. The rounded side must therefore have an element
    // ending exactly at its middle, (10, 35) or (110, 35), which a bounds check alone would not
    // prove.
    for (long i = 0; i < path->elementCount(); ++i) {
      const pf::Point p = OZBezierPathExtensions::associatedPointForElementAtIndex(*path, i);
      if (std::abs(p.x - (left ? 10 : 110)) < 1e-9 && std::abs(p.y - 35) < 1e-9) reachesSide = true;
    }
    EXPECT_TRUE(reachesSide);
    EXPECT_EQ(path->elementAtIndex(path->elementCount() - 1).type, E::ClosePath);
    // A close ends where the path began.
    const pf::Point end =
        OZBezierPathExtensions::associatedPointForElementAtIndex(*path, path->elementCount() - 1);
    EXPECT_EQ(end.x, start.x);
    EXPECT_EQ(end.y, start.y);

    // No radius: the plain rectangle, corners only.
    auto plain = make(0);
    ASSERT_EQ(plain->elementCount(), 5);
    for (long i = 0; i < 4; ++i)
      EXPECT_NE(plain->elementAtIndex(i).type, E::CurveTo);
  }
}

TEST(ClassExtensions, DashPatternsAndBoundsThatAreNeverEmpty) {
  auto path = pf::make<pf::BezierPath>();
  EXPECT_TRUE(OZBezierPathExtensions::dashPattern(*path).empty());
  OZBezierPathExtensions::setDashPattern(*path, {3, 1.5});
  EXPECT_EQ(OZBezierPathExtensions::dashPattern(*path), (std::vector<double>{3, 1.5}));
  EXPECT_EQ(path->lineDashPhase(), 0);
  // An empty pattern turns dashing off again.
  OZBezierPathExtensions::setDashPattern(*path, {});
  EXPECT_TRUE(OZBezierPathExtensions::dashPattern(*path).empty());

  // No elements: the empty bounds as they are.
  EXPECT_TRUE(OZBezierPathExtensions::nonEmptyBounds(*path).isEmpty());
  // A horizontal line gets a box 0.2 thick around its ends.
  path->moveToPoint(pf::Point{5, 7});
  path->lineToPoint(pf::Point{25, 7});
  // A flat line has no height, so its plain bounds count as empty. That is the case nonEmptyBounds
  // exists for: it adds 0.1 on all four sides, turning x 5..25 into 4.9..25.1.
  EXPECT_TRUE(path->bounds().isEmpty());
  const pf::Rect b = OZBezierPathExtensions::nonEmptyBounds(*path);
  EXPECT_NEAR(b.minX(), 4.9, 1e-9);
  EXPECT_NEAR(b.minY(), 6.9, 1e-9);
  EXPECT_NEAR(b.width(), 20.2, 1e-9);
  EXPECT_NEAR(b.height(), 0.2, 1e-9);
  // A path with area keeps its own bounds; a curve counts by its extremes, not its
  // control points.
  auto curve = pf::make<pf::BezierPath>();
  curve->moveToPoint(pf::Point{0, 0});
  // The end point comes first, then the two control points. Halfway along, y is 3/8 of 40 from
  // each control point, 15 + 15 = 30.
  curve->curveToPoint(pf::Point{30, 0}, pf::Point{10, 40}, pf::Point{20, 40});
  const pf::Rect c = OZBezierPathExtensions::nonEmptyBounds(*curve);
  EXPECT_NEAR(c.height(), 30, 1e-9);  // the curve's top: 3/4 of the control points' 40
  EXPECT_NEAR(c.width(), 30, 1e-9);
  // For a curve the associated point is its end point, not a control point.
  const pf::Point end = OZBezierPathExtensions::associatedPointForElementAtIndex(*curve, 1);
  EXPECT_EQ(end.x, 30);
  EXPECT_EQ(end.y, 0);
}

TEST(ClassExtensions, PointerArraysKeepCopiesOfRectanglesAndRanges) {
  auto rects = OZPointerArray::rectPointerArray();
  {
    pf::Rect r(1, 2.5, 30, 40);
    rects->addPointer(&r);
    r = pf::Rect(9, 9, 9, 9);  // the caller's value may change or go
    rects->addPointer(nullptr);
    // Inserts the changed rectangle in front, so the order becomes the new value, the first copy,
    // then the null.
    rects->insertPointer(&r, 0);
  }
  // The null takes up a slot and counts.
  ASSERT_EQ(rects->count(), 3u);
  EXPECT_EQ(rects->elementAtIndex<pf::Rect>(1)->origin.y, 2.5);
  EXPECT_EQ(rects->pointerAtIndex(2), nullptr);
  EXPECT_EQ(rects->description(), "({{9, 9}, {9, 9}}, {{1, 2.5}, {30, 40}}, (null))");
  rects->removePointerAtIndex(0);
  EXPECT_EQ(rects->descriptionOfElementAtIndex(0), "{{1, 2.5}, {30, 40}}");
  // Two slots are left by now. A bad index throws instead of answering null, because null is a
  // legitimate stored element.
  EXPECT_THROW((void)rects->pointerAtIndex(5), std::out_of_range);
  EXPECT_THROW(rects->removePointerAtIndex(5), std::out_of_range);

  auto ranges = OZPointerArray::rangePointerArray();
  const pf::Range range{7, 12};
  ranges->addPointer(&range);
  const pf::Range other{0, 3};
  // Replacing swaps the element in place, so the array still holds one range.
  ranges->replacePointerAtIndex(0, &other);
  EXPECT_EQ(*ranges->elementAtIndex<pf::Range>(0), other);
  EXPECT_EQ(ranges->description(), "((0, 3))");
}

TEST(ClassExtensions, AnyResponderTellsWhetherItLiesInsideAView) {
  pf::test::TestRuntime runtime;
  auto window = pf::make<pf::Window>();
  auto pane = pf::make<pf::View>(pf::Rect(0, 0, 100, 100));
  auto inner = pf::make<pf::View>(pf::Rect(0, 0, 10, 10));
  auto outside = pf::make<pf::View>(pf::Rect(0, 0, 10, 10));
  // Puts inner two levels below the content view, while outside becomes a sibling of pane.
  pane->addSubview(inner);
  window->contentView()->addSubviews({pane, outside});
  auto controller = pf::make<pf::ViewController>();
  EXPECT_TRUE(OZResponderExtension::isDescendantOf(inner.get(), *pane));
  // A view counts as lying inside itself.
  EXPECT_TRUE(OZResponderExtension::isDescendantOf(pane.get(), *pane));
  EXPECT_FALSE(OZResponderExtension::isDescendantOf(outside.get(), *pane));
  // The window holds the pane but does not lie within it. Responders that are not views, and null,
  // answer false.
  EXPECT_FALSE(OZResponderExtension::isDescendantOf(window.get(), *pane));
  EXPECT_FALSE(OZResponderExtension::isDescendantOf(controller.get(), *pane));
  EXPECT_FALSE(OZResponderExtension::isDescendantOf(nullptr, *pane));
}

TEST(ClassExtensions, ThePointingDeviceValueIsKeptForTheProcess) {
  // The value is shared by the whole process, so it is remembered here and restored below. The
  // checks in between are non-fatal, so the restore runs even when one fails.
  const std::uint64_t before = OZEventExtensions::currentPointingDeviceType();
  OZEventExtensions::setCurrentPointingDeviceType(3);
  EXPECT_EQ(OZEventExtensions::currentPointingDeviceType(), 3u);
  OZEventExtensions::setCurrentPointingDeviceType(before);
  EXPECT_EQ(OZEventExtensions::currentPointingDeviceType(), before);
}

}  // namespace
