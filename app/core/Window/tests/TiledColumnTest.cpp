/*
 * Checks a column that stacks titled text rows inside a scroll view: the layout of the rows, the
 * focus mark and the drawing of titles. Adding, editing or deleting a row re-tiles the column, and
 * so does a change of the visible size; the tests read the resulting frames back. Small subclasses
 * provoke a re-tile in the middle of another column's re-tile, or refuse to give up the focus.
 * Deferred work runs only when a test advances the runtime's driver.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/core/Window/FocusBrodcastingTV.h"
#include "app/core/Window/TiledMultiviewColumn.h"
#include "app/core/Window/TitledTextView.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

// With the default metrics a 12-point line is 15 points: a titled row of n lines is
// 2 × 6 (inset) + 15 (title) + 1 (gap) + 15n.
constexpr double rowOf(int lines) {
  // One line gives 43 points, two give 58 and three give 73.
  return 12 + 15 + 1 + 15.0 * lines;
}

class TiledColumn : public ::testing::Test {
 protected:
  // Declared before the window and the scroll view, so it is destroyed after them.
  pf::test::TestRuntime runtime;

  // A column in a scroll view of the given visible size, in a window.
  pf::Ref<TiledMultiviewColumn> columnIn(double width, double height) {
    window = pf::make<pf::Window>(pf::Rect(0, 0, width, height));
    scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, width, height));
    scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    window->contentView()->setFrame(pf::Rect(0, 0, width, height));
    window->contentView()->addSubview(scroll);
    // This size does not last: once the column is the document view it takes the visible area's
    // size.
    auto column = pf::make<TiledMultiviewColumn>(pf::Rect(0, 0, 10, 10));
    scroll->setDocumentView(column);
    return column;
  }
  std::vector<pf::Rect> frames(const TiledMultiviewColumn& c) {
    std::vector<pf::Rect> out;
    for (std::int32_t i = 0; i < c.countRows(); ++i)
      out.push_back(c.rowAt(i)->frame());
    return out;
  }

  pf::Ref<pf::Window> window;
  pf::Ref<pf::ScrollView> scroll;
};

TEST_F(TiledColumn, RowsStackGrowAndTheColumnNeverGetsSmallerThanItsVisibleArea) {
  auto column = columnIn(300, 200);
  // An empty column is exactly as tall as the visible area.
  EXPECT_EQ(column->frame(), pf::Rect(0, 0, 300, 200));
  EXPECT_EQ(column->countRows(), 0);
  EXPECT_EQ(column->selectedRow(), -1);
  EXPECT_EQ(column->calcMinHeight(), 0.0f);

  column->addRowWithTitle_contents(pf::String(u"Title"), pf::String(u"one line"));
  column->addRowWithTitle_contents(pf::String(u"Notes"), pf::String(u"two\nlines"));
  column->addRowWithTitle_contents(pf::String(u"Pages"), pf::String(u""));
  column->addRowWithTitle_contents(std::nullopt, pf::String(u"no title, no row"));
  using R = pf::Rect;
  // The rows start at 0, 43 and 101 and end at 144. The empty text still takes one line, and the
  // call without a title added no row.
  EXPECT_EQ(frames(*column), (std::vector<R>{R(0, 0, 300, rowOf(1)), R(0, rowOf(1), 300, rowOf(2)),
                                             R(0, rowOf(1) + rowOf(2), 300, rowOf(1))}));
  EXPECT_EQ(column->frame().height(), 200);  // content 144 < visible 200

  // Typing a line break into the first row moves the others down by its growth.
  pf::TextView* first = column->getTextViewForRow(0);
  ASSERT_NE(first, nullptr);
  // The break goes in after "one", so the row has two lines and grows from 43 to 58. The change is
  // then announced with didChangeText, as for an edit made by typing.
  first->replaceCharactersInRange_withString(pf::Range{3, 0}, u"\n");
  first->didChangeText();
  EXPECT_EQ(frames(*column), (std::vector<R>{R(0, 0, 300, rowOf(2)), R(0, rowOf(2), 300, rowOf(2)),
                                             R(0, rowOf(2) + rowOf(2), 300, rowOf(1))}));

  // Content taller than the visible area: the column takes the content height.
  column->addRowWithTitle_contents(pf::String(u"Abstract"), pf::String(u"a\nb\nc"));
  double content = 2 * rowOf(2) + rowOf(1) + rowOf(3);  // 232
  EXPECT_EQ(column->frame().height(), content);
  struct Case {
    const char* name;
    pf::Size window;
    pf::Size column;
  };
  // The expected height is the larger of the content's 232 and the window's: 100 gives 232, 400
  // gives 400, 150 gives 232 again. The cases run in order on one column, so the last one checks
  // that it shrinks back from 400.
  const Case cases[] = {
      {"shorter window: stays at the content height", {300, 100}, {300, content}},
      {"narrower window: rows follow the width", {250, 100}, {250, content}},
      {"taller than the content: exactly the visible height", {250, 400}, {250, 400}},
      {"back below the content", {250, 150}, {250, content}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setFrameSize(c.window);
    EXPECT_EQ(column->frame().size, c.column);
    for (auto& f : frames(*column))
      EXPECT_EQ(f.width(), c.column.width);
    // The minimum comes from the rows alone and stays at 232 even when the column is stretched to
    // 400.
    EXPECT_EQ(column->calcMinHeight(), static_cast<float>(content));
  }

  // Deleting a row moves the following ones up.
  column->deleteRow(0);
  // The old second row is now first and is two lines high, so the next one starts at 58.
  EXPECT_EQ(column->rowAt(0)->frame().origin.y, 0);
  EXPECT_EQ(column->rowAt(1)->frame().origin.y, rowOf(2));
}

// A row that, while its column re-tiles, makes another column re-tile.
class NudgingRow : public TitledTextView {
 public:
  using TitledTextView::TitledTextView;
  // Weak, so that a row does not keep the other column alive.
  pf::Weak<TiledMultiviewColumn> other;
  void adjustContentsFrame() override {
    TitledTextView::adjustContentsFrame();
    // The row does its own layout first. When no other column is set, or it is gone, lock gives
    // nothing and the row behaves like a plain one.
    if (auto c = other.lock()) c->reshuffleViews();
  }
};

class NudgingColumn : public TiledMultiviewColumn {
 public:
  using TiledMultiviewColumn::TiledMultiviewColumn;
  pf::Weak<TiledMultiviewColumn> other;
  // The column builds its rows through this method, so overriding it is enough to get nudging
  // rows. Each row copies the column's link at that moment, which is why the link must be set
  // before a row is added.
  pf::Ref<TitledTextView> createCellViewWithFrame(pf::Rect frame) override {
    auto row = TitledTextView::create<NudgingRow>(frame);
    row->other = other;
    return row;
  }
};

class CountingColumn : public TiledMultiviewColumn {
 public:
  using TiledMultiviewColumn::TiledMultiviewColumn;
  int retiles = 0;
  void reshuffleViews() override {
    // Counts each call, also one that is put off and re-tiles nothing yet.
    ++retiles;
    TiledMultiviewColumn::reshuffleViews();
  }
};

TEST_F(TiledColumn, ARetileAskedDuringAnotherColumnsRetileIsDeferredOnce) {
  auto b = pf::make<CountingColumn>(pf::Rect(0, 0, 200, 10));
  b->addRowWithTitle_contents(pf::String(u"B"), pf::String(u"x"));
  b->rowAt(0)->setAutoresizesSubviews(false);
  auto a = pf::make<NudgingColumn>(pf::Rect(0, 0, 200, 10));
  a->other = pf::Weak<TiledMultiviewColumn>(b.get());
  int before = b->retiles;
  a->addRowWithTitle(pf::String(u"A"));  // its re-tile asks b to re-tile: deferred
  EXPECT_TRUE(b->hasPendingReshuffle());
  a->reshuffleViews();  // asked again before the timer fires: nothing more scheduled
  EXPECT_TRUE(b->hasPendingReshuffle());
  runtime.driver().runFor(0.19);
  EXPECT_TRUE(b->hasPendingReshuffle());
  // The calls made so far include those that were only put off. Taking them as the base leaves
  // exactly the timer's own call to be counted after it fires.
  int asked = b->retiles - before;
  runtime.driver().runFor(1.0);
  EXPECT_FALSE(b->hasPendingReshuffle());
  EXPECT_EQ(b->retiles - before, asked + 1);  // exactly one deferred re-tiling ran
  // Only the column asked from inside the other's re-tile was put off; the one that was re-tiling
  // has nothing left to do.
  EXPECT_FALSE(a->hasPendingReshuffle());
}

TEST_F(TiledColumn, TheFieldThatLastHadFocusStaysMarkedUntilAnotherFieldOfTheColumnTakesIt) {
  auto column = columnIn(300, 400);
  for (auto* t : {u"A", u"B", u"C"})
    column->addRowWithTitle_contents(pf::String(t), pf::String(u"text"));
  auto outside = pf::make<pf::TextField>(pf::Rect(0, 0, 50, 20));
  window->contentView()->addSubview(outside);

  column->selectRow(0);
  EXPECT_EQ(column->selectedRow(), 0);
  // With highlight on, the whole text is selected: "text" has 4 characters, hence the range from 0
  // with length 4.
  column->selectRow_highlight(1, true);
  EXPECT_EQ(column->selectedRow(), 1);
  EXPECT_EQ(column->getTextViewForRow(1)->selectedRange(), (pf::Range{0, 4}));
  EXPECT_EQ(column->lastSelectedRow(), -1);  // A resigned, B took the focus: no mark
  EXPECT_FALSE(column->rowAt(0)->inactiveSelected());

  // The focus now leaves the column altogether, so no row is selected, but row 1 is remembered and
  // marked.
  ASSERT_TRUE(window->makeFirstResponder(outside.get()));
  EXPECT_EQ(column->selectedRow(), -1);
  EXPECT_EQ(column->lastSelectedRow(), 1);
  EXPECT_TRUE(column->rowAt(1)->inactiveSelected());
  // Resigning dropped the selection to the start.
  EXPECT_EQ(column->getTextViewForRow(1)->selectedRange(), (pf::Range{0, 0}));

  column->selectRow(2);
  EXPECT_EQ(column->lastSelectedRow(), -1);
  EXPECT_FALSE(column->rowAt(1)->inactiveSelected());

  // A remembered row that was deleted is ignored.
  window->makeFirstResponder(outside.get());
  EXPECT_EQ(column->lastSelectedRow(), 2);
  column->deleteRow(2);
  // The remembered index 2 no longer names a row. Taking the focus must cope with that and forget
  // it, not try to unmark a row that is gone.
  column->selectRow(0);
  EXPECT_EQ(column->lastSelectedRow(), -1);
}

class RefusingTV : public FocusBrodcastingTV {
 public:
  using FocusBrodcastingTV::FocusBrodcastingTV;
  // Stands in for the underlying text view's answer, so the refusal happens inside the normal
  // resign path.
  bool baseResignFirstResponder() override { return false; }
};

TEST_F(TiledColumn, ARefusedResignStillDropsTheSelectionAndPostsNothing) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 200));
  auto tv = FontBroadcastingTV::create<RefusingTV>(pf::Rect(0, 0, 100, 20));
  w->contentView()->addSubview(tv);
  tv->setString(u"hello");
  int resigned = 0;
  auto token = pf::NotificationCenter::defaultCenter().observe(
      FocusBrodcastingTV::kResignedFirstResponder, {},
      [&](const pf::Notification&) { ++resigned; });
  ASSERT_TRUE(w->makeFirstResponder(tv.get()));
  tv->setSelectedRange(pf::Range{1, 3});
  EXPECT_FALSE(w->makeFirstResponder(nullptr));
  // The selection is dropped whatever the answer is, while the notice goes out only for a resign
  // that succeeded.
  EXPECT_EQ(tv->selectedRange(), (pf::Range{0, 0}));
  EXPECT_EQ(resigned, 0);
}

TEST_F(TiledColumn, TitlesAreFormattedAndOutOfRangeRowsAreIgnored) {
  auto column = pf::make<TiledMultiviewColumn>(pf::Rect(0, 0, 200, 100));
  auto title = column->formatUnformattedTitle(u"Author");
  auto font = title->attributeAt(pf::FontAttributeName, 0).objectAs<pf::Font>();
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->isBold());
  EXPECT_FALSE(font->isItalic());
  EXPECT_EQ(font->pointSize(), 12.0);
  EXPECT_EQ(title->attributeAt(pf::UnderlineStyleAttributeName, 0).integerValue(), 1);
  EXPECT_EQ(title->attributeAt(pf::ForegroundColorAttributeName, 0).objectAs<pf::Color>(),
            pf::Color::named("labelColor"));

  column->addRowWithTitle(pf::String(u"a"));
  column->addRowWithTitle(pf::String(u"b"));
  column->addRow();
  // A row added without a title is named after its index, here 2 for the third row.
  EXPECT_EQ(column->getTitleForRow(2), pf::String(u"Row 2"));
  // With three rows, index 3 is the first one past the end. Writing there is ignored, and reading
  // there or at -1 gives an empty result.
  column->setTitle_forRow(u"x", column->countRows());
  EXPECT_EQ(column->getTitleForRow(-1), std::nullopt);
  EXPECT_EQ(column->getAttributedContentsForRow(3), nullptr);
  EXPECT_EQ(column->getTitleForRow(1), pf::String(u"b"));
}

}  // namespace

namespace {

TEST_F(TiledColumn, ARowDrawsItsTitleAboveItsTextWhereTheDisplayReplaysIt) {
  auto column = columnIn(300, 200);
  column->addRowWithTitle(pf::String(u"Author"));
  TitledTextView& row = *column->rowAt(0);
  // The context takes the row's own orientation, so that the y values recorded and the row's
  // frames run the same way.
  pf::GraphicsContext context(row.isFlipped());
  // Drawn through the view's own drawing, as a renderer asks for it.
  static_cast<pf::View&>(row).drawRect(context, row.bounds());
  ASSERT_EQ(context.drawList().size(), 1u);
  // This refers into the draw list and must not be used once the context is cleared below.
  const pf::DrawOp& title = context.drawList().front();
  EXPECT_EQ(title.kind, pf::DrawOp::Kind::Text);
  ASSERT_TRUE(title.text);
  EXPECT_EQ(title.text->string(), pf::String(u"Author"));
  EXPECT_EQ(title.rect.origin, row.titleOrigin());
  EXPECT_DOUBLE_EQ(title.rect.height(), row.titleHeight());
  // The title ends where the row's inset begins; the text view lies below it.
  EXPECT_DOUBLE_EQ(title.rect.maxX(), row.bounds().width() - row.inset().x);
  ASSERT_TRUE(row.contentsView());
  EXPECT_GE(row.contentsView()->frame().minY(), title.rect.maxY());

  // An empty title draws nothing.
  column->setTitle_forRow(u"", 0);
  // The list keeps the earlier title until it is cleared, which would hide that the second drawing
  // adds nothing.
  context.clear();
  static_cast<pf::View&>(row).drawRect(context, row.bounds());
  EXPECT_TRUE(context.drawList().empty());
}

}  // namespace
