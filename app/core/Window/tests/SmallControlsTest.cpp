/*
 * Checks toolbar items that validate themselves, link-styled buttons and text fields, and boxes
 * and lines that share one dividing colour. The toolbar test changes target, view and answer step
 * by step, calling validate() after each change, so its steps depend on the ones before. The
 * drawing test reads recorded operations instead of pixels.
 */
#include <gtest/gtest.h>

#include "app/core/Window/OZBox.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/core/Window/OZHyperlinkButton.h"
#include "app/core/Window/OZHyperlinkedTextField.h"
#include "app/core/Window/OZLine.h"
#include "app/core/Window/OZValidatingToolbarItem.h"
#include "pf/MethodTable.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/SegmentedControl.h"

namespace {

class ToolbarTarget : public pf::Object {
 public:
  bool answer = true;
  // Counts the questions, to show that an item really asked its target.
  int asked = 0;
  bool validateToolbarItem(pf::ToolbarItem&) {
    ++asked;
    return answer;
  }
  // Does nothing; it is listed in the table so that the target answers to the plain item's action.
  void act(pf::Object*) {}
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<ToolbarTarget>(pf::Object::classMethods())
                              .method("validateToolbarItem:", &ToolbarTarget::validateToolbarItem)
                              .action("act:", &ToolbarTarget::act);
    return t;
  }
};

class SmallControls : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  // Runs before each test body, so the colours compared there are read after this call.
  void SetUp() override { OZColorExtensions::appAppearanceChanged(); }
};

// The identifier picks the rule: "View" and "Layout" have rules of their own, and other items with
// a custom view ask their target.
TEST_F(SmallControls, ValidatingToolbarItems) {
  auto target = pf::make<ToolbarTarget>();
  auto segments = pf::make<pf::SegmentedControl>(pf::Rect(0, 0, 90, 24));
  segments->setSegmentCount(4);
  segments->setSelectedSegment(2);

  // "View" without a target keeps its state and segments.
  auto view = pf::make<OZValidatingToolbarItem>("View");
  view->setView(segments);
  // Disabled beforehand, so that a validation which touched the item would show.
  view->setEnabled(false);
  view->validate();
  EXPECT_FALSE(view->isEnabled());
  EXPECT_EQ(segments->selectedSegment(), 2);
  EXPECT_TRUE(segments->isEnabledForSegment(0));
  // Only the target changes, and with it the result: the item is enabled, the selection moves from
  // 2 to 0, and segments 0 to 2 are disabled while 3 stays available.
  view->setTarget(target.get());
  view->validate();
  EXPECT_TRUE(view->isEnabled());
  EXPECT_EQ(segments->selectedSegment(), 0);
  for (long s = 0; s < 3; ++s)
    EXPECT_FALSE(segments->isEnabledForSegment(s)) << s;
  EXPECT_TRUE(segments->isEnabledForSegment(3));

  auto layout = pf::make<OZValidatingToolbarItem>("Layout");
  layout->setView(pf::make<pf::View>());
  layout->setEnabled(false);
  layout->validate();
  // Enabled although it has no target, unlike the "Search" item below.
  EXPECT_TRUE(layout->isEnabled());

  auto custom = pf::make<OZValidatingToolbarItem>("Search");
  custom->setView(pf::make<pf::View>());
  custom->validate();
  EXPECT_FALSE(custom->isEnabled());  // no target
  custom->setTarget(target.get());
  target->answer = true;
  custom->validate();
  EXPECT_TRUE(custom->isEnabled());
  target->answer = false;
  custom->validate();
  EXPECT_FALSE(custom->isEnabled());

  // Without a custom view, the platform's rules: a target that validates.
  auto plain = pf::make<OZValidatingToolbarItem>("Plain");
  plain->setTarget(target.get());
  plain->setAction("act:");
  target->answer = true;
  // The "Search" checks have already raised the counter, so only the difference counts.
  const int before = target->asked;
  plain->validate();
  EXPECT_TRUE(plain->isEnabled());
  EXPECT_EQ(target->asked, before + 1);
}

TEST_F(SmallControls, HyperlinksShowTheLinkColourAndThePointingHand) {
  auto font = pf::Font::systemFontOfSize(11);
  auto link = pf::make<OZHyperlinkButton>(u"Shared groups", font, pf::Rect(0, 0, 90, 16));
  EXPECT_FALSE(link->isBordered());
  EXPECT_EQ(link->buttonType(), pf::ButtonType::MomentaryChange);
  const auto& attrs = link->attributedTitle()->attributesAt(0);
  EXPECT_EQ(attrs.at(pf::ForegroundColorAttributeName).objectAs<pf::Color>(),
            pf::Color::linkColor());
  EXPECT_EQ(attrs.at(pf::FontAttributeName).objectAs<pf::Font>(), font);
  // The cursor in the text attributes differs from the one in the cursor rectangle checked below;
  // they are set separately.
  EXPECT_EQ(attrs.at("NSCursor").objectAs<pf::Cursor>(), pf::Cursor::closedHandCursor());
  auto pressed = link->attributedAlternateTitle()
                     ->attributesAt(0)
                     .at(pf::ForegroundColorAttributeName)
                     .objectAs<pf::Color>();
  // The pressed colour only has to be darker in blue, so the test does not depend on exact shades.
  EXPECT_LT(pressed->blueComponent(), pf::Color::linkColor()->blueComponent());
  // The button is in no window, so the rectangles are set up by a direct call. They must cover the
  // whole button.
  link->resetCursorRects();
  EXPECT_EQ(link->cursorRect(), pf::Rect(0, 0, 90, 16));
  EXPECT_EQ(link->cursorRectCursor(), pf::Cursor::pointingHandCursor().get());

  auto field = pf::make<OZHyperlinkedTextField>(pf::Rect(0, 0, 120, 16));
  // Turned off first to show that setting a link makes the field selectable again.
  field->setSelectable(false);
  field->setEditable(false);
  OZHyperlinkedTextField::setHyperlink(
      *field,
      link->attributedTitle() ? pf::Ref<pf::AttributedString>(link->attributedTitle()) : nullptr);
  EXPECT_TRUE(field->isSelectable());
  EXPECT_TRUE(field->objectValue().objectAs<pf::AttributedString>());
  field->resetCursorRects();
  EXPECT_EQ(field->cursorRectCursor(), pf::Cursor::pointingHandCursor().get());
}

TEST_F(SmallControls, BoxesAndLinesTakeTheDividingLineColour) {
  auto box = pf::make<OZBox>(pf::Rect(0, 0, 50, 50));
  // The box is expected to ignore this and keep the dividing line colour.
  box->setBorderColor(pf::Color::redColor());
  EXPECT_EQ(box->borderColor(), OZColorExtensions::ozDividingLineColor());

  // The line runs through the middle: y is 0.5 for height 1 and 4.5 for height 9. Thickness stays
  // 1 in both cases.
  for (double height : {1.0, 9.0}) {
    OZLine line(pf::Rect(5, 5, 80, height));
    pf::GraphicsContext g;
    line.drawRect(g, line.bounds());
    // Asserted before the first operation is read, since indexing an empty list would be
    // undefined.
    ASSERT_EQ(g.drawList().size(), 1u);
    const pf::DrawOp& op = g.drawList()[0];
    EXPECT_EQ(op.kind, pf::DrawOp::Kind::StrokeLine);
    EXPECT_EQ(op.lineWidth, 1);
    // Points are in the view's own coordinates, so the frame's origin of 5, 5 does not appear.
    EXPECT_EQ(op.points, (std::vector<pf::Point>{{0, height / 2}, {80, height / 2}}));
    EXPECT_EQ(op.color, OZColorExtensions::ozDividingLineColor());
  }
}

}  // namespace
