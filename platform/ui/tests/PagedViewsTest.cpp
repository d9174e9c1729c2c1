/*
 * Checks the state and sizing rules of several small controls: tab view, progress indicator,
 * segmented control, number formatter, text field, button and text view. The tests are independent
 * and build their own objects. Exact sizes can be expected because headless text has a fixed
 * advance per character.
 */
#include <gtest/gtest.h>

#include <string>

#include "pf/ui/Button.h"
#include "pf/ui/Formatter.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class PagedViewsTest : public uitest::UiTest {};

TEST_F(PagedViewsTest, ATablessTabViewShowsOnePageFillingIt) {
  auto tabs = pf::make<pf::TabView>(pf::Rect(0, 0, 300, 40));
  EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), -1);
  pf::Ref<pf::View> pages[3];
  for (int i = 0; i < 3; ++i) {
    // Made at a size unlike the tab view's, so a page that was not resized would be noticed.
    pages[i] = pf::make<pf::View>(pf::Rect(0, 0, 10, 10));
    auto item = pf::make<pf::TabViewItem>(std::to_string(i));
    item->setView(pages[i]);
    tabs->addTabViewItem(item);
  }
  // The first page added is shown.
  EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), 0);
  EXPECT_EQ(pages[0]->superview(), tabs.get());
  EXPECT_EQ(pages[0]->frame(), tabs->bounds());
  tabs->selectTabViewItemAtIndex(2);
  // The page left behind is taken out of the tab view, not just hidden.
  EXPECT_EQ(pages[0]->superview(), nullptr);
  EXPECT_EQ(tabs->subviews().size(), 1u);
  EXPECT_EQ(pages[2]->superview(), tabs.get());
  // An index past the end is ignored and the selection stays.
  tabs->selectTabViewItemAtIndex(7);
  EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), 2);
  // The shown page follows the tab view's size.
  tabs->setFrameSize(pf::Size{500, 40});
  EXPECT_EQ(pages[2]->frame().width(), 500);
}

TEST_F(PagedViewsTest, ProgressAnimatesOnlyWhileIndeterminate) {
  pf::ProgressIndicator bar;
  bar.startAnimation();
  EXPECT_TRUE(bar.isAnimating());
  // Turning determinate stops a running animation, and starting it again has no effect.
  bar.setIndeterminate(false);
  EXPECT_FALSE(bar.isAnimating());
  bar.startAnimation();
  EXPECT_FALSE(bar.isAnimating());
  bar.setDoubleValue(3);
  bar.incrementBy(1);
  EXPECT_EQ(bar.doubleValue(), 4);
}

TEST_F(PagedViewsTest, SegmentsKeepLabelsEnabledStateAndOneSelection) {
  pf::SegmentedControl s;
  s.setSegmentCount(3);
  s.setLabel(u"List", 1);
  s.setEnabled(false, 2);
  s.setSelectedSegment(1);
  EXPECT_EQ(s.labelForSegment(1).displayUtf8(), "List");
  EXPECT_FALSE(s.isEnabledForSegment(2));
  EXPECT_FALSE(s.isEnabledForSegment(5));
  // Unlike the tab view, an index out of range clears the selection here.
  s.setSelectedSegment(9);
  EXPECT_EQ(s.selectedSegment(), -1);
  s.setSelectedSegment(2);
  // Two segments leave only indexes 0 and 1, so the selected 2 goes with its segment.
  s.setSegmentCount(2);
  EXPECT_EQ(s.selectedSegment(), -1);
}

TEST_F(PagedViewsTest, DecimalStyleGroupsThousands) {
  struct Case {
    long long n;
    const char* text;
  };
  // 999 and 1000 lie on either side of the first comma; -100 makes sure the minus sign is not
  // counted as a digit, which would give "-,100".
  for (Case c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{1234567, "1,234,567"},
                 Case{-1234, "-1,234"}, Case{-100, "-100"}})
    EXPECT_EQ(pf::NumberFormatter::localizedDecimalString(c.n).displayUtf8(), c.text);
}

TEST_F(PagedViewsTest, FieldsAndButtonsSizeToTheirText) {
  // Headless metrics: 13-point system text advances 6.5 points a character.
  pf::TextField field(pf::Rect(3, 4, 10, 16), u"Twelve chars");
  field.sizeToFit();
  // 12 * 6.5 + 4 = 82 wide; the origin and the height stay as they were.
  EXPECT_EQ(field.frame(), pf::Rect(3, 4, 12 * 6.5 + 4, 16));
  pf::Button bordered(pf::Rect(0, 0, 10, 20), u"OK");
  bordered.sizeToFit();
  // 2 * 6.5 = 13 for the text plus 24 for a bordered button, 37 in all; without the border only 4
  // is added, giving 17.
  EXPECT_EQ(bordered.frame().width(), 2 * 6.5 + 24);
  bordered.setBordered(false);
  bordered.sizeToFit();
  EXPECT_EQ(bordered.frame().width(), 2 * 6.5 + 4);
}

TEST_F(PagedViewsTest, TextContainerInsetAndPaddingNarrowTheLines) {
  pf::TextView text(pf::Rect(0, 0, 100, 10));
  text.setString(u"aaaa bbbb cccc");
  const double oneLine = text.usedHeight();
  // Takes 12 from each side, so at most 100 - 24 = 76 is left for a line.
  text.setTextContainerInset(pf::Size{12, 12});
  EXPECT_EQ(text.textContainerOrigin(), (pf::Point{12, 12}));
  EXPECT_GT(text.usedHeight(), oneLine + 24);  // narrower, so more lines, plus the insets
  text.setTextContainerInset(pf::Size{});
  text.setContainerLineFragmentPadding(0);
  EXPECT_EQ(text.usedHeight(), oneLine);
}

}  // namespace
