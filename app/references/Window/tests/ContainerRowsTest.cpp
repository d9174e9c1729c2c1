#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/references/Window/Fields/BetterSizeAdjustingView.h"
#include "app/references/Window/Fields/ContainerController.h"
#include "app/references/Window/Fields/ContainerView.h"
#include "app/references/Window/Fields/FieldPlayingTV.h"
#include "app/references/Window/Fields/TiledContainerColumn.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/test/NibFault.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Window.h"

namespace {

class ContainerRows : public ::testing::Test {
 protected:
  ContainerRows() {
    ContainerController::registerNibs(pf::NibRegistry::shared());
    window = pf::make<pf::Window>(pf::Rect(0, 0, 500, 300));
    column = pf::make<TiledContainerColumn>(pf::Rect(0, 0, 500, 300));
    window->contentView()->addSubview(column);
  }

  ContainerView* row(std::int32_t i) const { return column->containerRowAt(i); }
  FieldPlayingTV* textOf(std::int32_t i) const { return row(i)->controller()->textView(); }
  std::vector<double> tops() const {
    std::vector<double> out;
    for (std::int32_t i = 0; i < column->countRows(); ++i)
      out.push_back(row(i)->frame().minY());
    return out;
  }

  pf::test::TestRuntime runtime;
  pf::Ref<pf::Window> window;
  pf::Ref<TiledContainerColumn> column;
};

TEST_F(ContainerRows, RowsAreAddedBelowAGivenRowOrAtTheBottomAndTheirButtonsAddAndRemove) {
  column->addRowWithView(nullptr);
  ASSERT_EQ(column->countRows(), 1);
  ContainerView* first = row(0);
  ContainerController* c = first->controller();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->table(), column.get());
  EXPECT_EQ(c->container(), first);
  // The text view stands where the template's field was, 3 points inside it, 5 down.
  FieldPlayingTV* text = c->textView();
  ASSERT_TRUE(text);
  EXPECT_EQ(c->textField(), text);
  EXPECT_EQ(c->leftMostTextField(), text);
  EXPECT_EQ(c->righMostTextField(), text);
  EXPECT_EQ(text->tag(), FieldPlayingTV::kTag);
  EXPECT_EQ(text->frame().minY(), ContainerView::kFieldTop);
  EXPECT_TRUE(text->isEditable());
  // A row is its field plus twice the 1-point inset plus 10.
  EXPECT_EQ(first->frame(), pf::Rect(0, 0, 500, text->frame().height() + 12));
  EXPECT_EQ(first->contentsView()->frame(), pf::Rect(1, 1, 498, text->frame().height() + 10));
  const double h = first->frame().height();

  // Without a row given, and with one the column does not hold: at the bottom.
  column->addRowWithView(nullptr);
  ContainerView stray(pf::Rect(0, 0, 10, 10));
  column->addRowWithView(&stray);
  EXPECT_EQ(tops(), (std::vector<double>{0, h, 2 * h}));
  // The middle row's add button puts a row right under it; the rows below move down.
  ContainerView* middle = row(1);
  ContainerView* last = row(2);
  middle->controller()->addButton()->performClick();
  ASSERT_EQ(column->countRows(), 4);
  EXPECT_EQ(row(1), middle);
  EXPECT_EQ(row(3), last);
  EXPECT_EQ(tops(), (std::vector<double>{0, h, 2 * h, 3 * h}));
  EXPECT_EQ(column->frame().height(), 4 * h);
  // Its remove button takes it out again.
  row(2)->controller()->removeButton()->performClick();
  EXPECT_EQ(column->countRows(), 3);
  EXPECT_EQ(row(2), last);
  EXPECT_EQ(tops(), (std::vector<double>{0, h, 2 * h}));
  EXPECT_EQ(column->frame().height(), 3 * h);
  // A row the column does not hold is not removed; a controller without a table does nothing.
  column->deleteRowWithView(&stray);
  ContainerController loose;
  loose.addRow(nullptr);
  loose.removeRow(nullptr);
  EXPECT_EQ(column->countRows(), 3);
}

TEST_F(ContainerRows, TheColumnFitsItsRowsAboveTwentyPointsAndOtherwiseOnlyGrows) {
  for (int i = 0; i < 12; ++i)
    column->addRowWithView(nullptr);
  const double h = row(0)->frame().height();
  // Twelve rows are taller than the column: it grows to them.
  EXPECT_EQ(column->frame().height(), 12 * h);
  while (column->countRows() > 1)
    column->deleteRowWithView(row(0));
  // One row of more than 20 points: the column fits it exactly.
  EXPECT_EQ(column->frame().height(), h);
  column->deleteRowWithView(row(0));
  // No rows: the total is not above 20, and the column keeps its height.
  EXPECT_EQ(column->frame().height(), h);
}

TEST_F(ContainerRows, AddingBelowARowSplicesTheKeyViewLoop) {
  column->addRowWithView(nullptr);
  ContainerController& a = *row(0)->controller();
  // The template's loop: menus, the text view in the field's place, add, remove.
  EXPECT_EQ(a.leftMostView(), a.menu(1));
  EXPECT_EQ(a.rightMostView(), a.removeButton());
  EXPECT_EQ(a.menu(1)->nextKeyView(), a.menu(2));
  EXPECT_EQ(a.menu(3)->nextKeyView(), a.textView());
  EXPECT_EQ(a.textView()->nextKeyView(), a.addButton());
  EXPECT_EQ(a.addButton()->nextKeyView(), a.removeButton());
  pf::Button after(pf::Rect(0, 0, 10, 10));
  a.removeButton()->setNextKeyView(&after);

  // Below the last row: the old last row leads into the new one, which leads on to what
  // followed the old last row.
  a.addButton()->performClick();
  ContainerController& b = *row(1)->controller();
  EXPECT_EQ(a.removeButton()->nextKeyView(), b.menu(1));
  EXPECT_EQ(b.removeButton()->nextKeyView(), &after);
  // Between two rows.
  a.addButton()->performClick();
  ContainerController& between = *row(1)->controller();
  EXPECT_EQ(a.removeButton()->nextKeyView(), between.menu(1));
  EXPECT_EQ(between.removeButton()->nextKeyView(), b.menu(1));
}

TEST_F(ContainerRows, TheFieldHandsReturnTabHomeAndEndToTheTable) {
  column->addRowWithView(nullptr);
  ContainerController& c = *row(0)->controller();
  FieldPlayingTV* text = c.textView();
  auto defaultButton = pf::make<pf::Button>(pf::Rect(0, 280, 60, 20));
  defaultButton->setButtonType(pf::ButtonType::Switch);
  defaultButton->setKeyEquivalent(u"\r");
  window->contentView()->addSubview(defaultButton);
  ASSERT_TRUE(window->makeFirstResponder(text));
  EXPECT_TRUE(row(0)->isSelected());

  // While an input method composes, Return commits the text and the window never sees it.
  text->setMarkedText(pf::String(u"kana"));
  EXPECT_TRUE(text->hasMarkedText());
  text->keyDown(pf::Event::keyDown(36, u"\r"));
  EXPECT_FALSE(text->hasMarkedText());
  EXPECT_EQ(text->string(), pf::String(u"kana"));
  EXPECT_EQ(defaultButton->state(), pf::OffState);
  // Otherwise Return and Enter go to the window: its default button.
  text->keyDown(pf::Event::keyDown(36, u"\r"));
  EXPECT_EQ(defaultButton->state(), pf::OnState);
  text->keyDown(pf::Event::keyDown(76, u"\r"));
  EXPECT_EQ(defaultButton->state(), pf::OffState);
  EXPECT_EQ(text->string(), pf::String(u"kana"));

  // Tab and Shift-Tab walk the row's loop.
  text->keyDown(pf::Event::keyDown(48, u"\t", pf::ShiftKeyMask));
  EXPECT_EQ(window->firstResponder(), c.menu(3));
  EXPECT_FALSE(row(0)->isSelected());
  ASSERT_TRUE(window->makeFirstResponder(text));
  text->keyDown(pf::Event::keyDown(48, u"\t"));
  EXPECT_EQ(window->firstResponder(), c.addButton());

  // Home and End ask for the first and the last row.
  std::vector<std::string> jumps;
  auto& center = pf::NotificationCenter::defaultCenter();
  auto observer = pf::make<pf::Object>();
  for (const char* name : {FieldPlayingTV::kJumpToFirstRow, FieldPlayingTV::kJumpToLastRow})
    center.addObserver(observer.get(), name, pf::Value(pf::Ref<pf::Object>(text)),
                       [&jumps, name](const pf::Notification&) { jumps.push_back(name); });
  text->keyDown(pf::Event::keyDown(115));
  text->keyDown(pf::Event::keyDown(119));
  center.removeObserver(observer.get());
  EXPECT_EQ(jumps, (std::vector<std::string>{"JumpToFirstRow", "JumpToLastRow"}));
}

TEST_F(ContainerRows, ARowHasNoTextOfItsOwnSelectsItsFieldAndDrawsABezelOrAFocusRing) {
  column->addRowWithView(nullptr);
  column->addRowWithView(nullptr);
  ContainerView& r = *row(1);
  FieldPlayingTV* text = r.controller()->textView();
  text->setString(pf::String(u"Sample text"));
  r.setAttributedContents(pf::AttributedString(pf::String(u"ignored")));
  r.setTitle(pf::String(u"ignored"));
  EXPECT_EQ(text->string(), pf::String(u"Sample text"));
  EXPECT_EQ(r.getAttributedContents(), nullptr);
  EXPECT_EQ(r.getMutableAttributedContents(), nullptr);
  EXPECT_EQ(r.getAttributedTitle(), nullptr);
  EXPECT_FALSE(r.getTitle());
  EXPECT_EQ(r.superViewOfClass<TiledContainerColumn>(), column.get());
  EXPECT_EQ(r.superViewOfClass<BetterSizeAdjustingView>(), nullptr);

  // Unfocused: a sunken bezel of seven one-point edges round the field grown by 3.
  pf::GraphicsContext bezel(true);
  r.drawRect(bezel, r.bounds());
  ASSERT_EQ(bezel.drawList().size(), 7u);
  const pf::Rect ring = r.fieldFrameInRow();
  EXPECT_EQ(bezel.drawList()[0].rect, pf::Rect(ring.minX(), ring.minY(), ring.width(), 1));
  EXPECT_EQ(bezel.drawList()[6].rect.maxY(), ring.maxY());

  // Selecting puts the insertion point at the start; with highlight the whole text is selected.
  r.select();
  EXPECT_EQ(window->firstResponder(), text);
  EXPECT_EQ(text->selectedRange(), (pf::Range{0, 0}));
  r.selectAndHighlight();
  EXPECT_EQ(text->selectedRange(), (pf::Range{0, 11}));
  EXPECT_TRUE(r.isSelected());
  pf::GraphicsContext focused(true);
  r.drawRect(focused, r.bounds());
  ASSERT_EQ(focused.drawList().size(), 1u);
  EXPECT_EQ(focused.drawList()[0].kind, pf::DrawOp::Kind::StrokeRect);
  EXPECT_EQ(focused.drawList()[0].rect, ring);
}

TEST_F(ContainerRows, AWiderColumnKeepsTheFieldsInPlaceAndAMissingTemplateIsLogged) {
  column->addRowWithView(nullptr);
  FieldPlayingTV* text = textOf(0);
  const pf::Rect before = text->frame();
  column->setFrameSize(pf::Size{700, column->frame().height()});
  EXPECT_EQ(row(0)->frame().width(), 700);
  EXPECT_EQ(text->frame().minY(), ContainerView::kFieldTop);
  EXPECT_EQ(text->frame().width(), before.width() + 200);

  std::vector<std::string> lines;
  auto old = pf::Runtime::current().setLogSink(
      [&lines](std::string_view line) { lines.emplace_back(line); });
  {
    pf::test::NibFault fault(ContainerController::kNibName);
    column->addRowWithView(nullptr);
  }
  pf::Runtime::current().setLogSink(old);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), ContainerView::kNibError);
  ASSERT_EQ(column->countRows(), 2);
  EXPECT_EQ(row(1)->contentsView(), nullptr);
}

}  // namespace
