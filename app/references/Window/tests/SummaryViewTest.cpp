/*
 * Checks the text view that shows a reference summary: how it trims its text, how it derives its
 * height, and how a table row follows that height. A view reports an intrinsic height, the cell
 * adds its margins, and the table takes its height from the cell. Text set by code is followed by
 * an explicit invalidation, while an edit through insertText needs none.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Font.h"

namespace {

class SummaryView : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

TEST_F(SummaryView, TrailingLineFeedsGoAndCarriageReturnsStay) {
  struct Case {
    const char16_t* text;
    const char16_t* stripped;
  } cases[] = {
      {u"Ames, Ruth\n\n\n", u"Ames, Ruth"},
      {u"One\nTwo\n", u"One\nTwo"},
      {u"Ames\r\r", u"Ames\r\r"},
      {u"Ames\n\r", u"Ames\n\r"},
      {u"\n\n", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    auto view =
        ReferenceSummaryView::referenceSummaryView_delegate(pf::Rect(0, 0, 200, 20), nullptr);
    view->setString(pf::String(c.text));
    view->stripTrailingCarriageReturns();
    EXPECT_EQ(view->string(), pf::String(c.stripped)) << pf::String(c.text).displayUtf8();
  }
}

TEST_F(SummaryView, ItIsAsTallAsItsTextAndNeverLessThanOneLine) {
  auto view = ReferenceSummaryView::referenceSummaryView_delegate(pf::Rect(0, 0, 120, 5), nullptr);
  EXPECT_FALSE(view->isEditable());
  EXPECT_EQ(view->containerLineFragmentPadding(), 0);
  const pf::Ref<pf::Font> font = view->preferredDefaultFont();
  ASSERT_TRUE(font);
  // The descender is subtracted because it is negative below the baseline: 11 - (-3) + 0 gives 14.
  // Rounding up keeps a fractional line from being cut.
  const double line = std::ceil(font->ascender() - font->descender() + font->leading());
  EXPECT_EQ(view->intrinsicContentSize().width, pf::IntrinsicSizing::NoIntrinsicMetric);
  EXPECT_EQ(view->intrinsicContentSize().height, line);
  view->setString(pf::String(u"x"));
  EXPECT_EQ(view->intrinsicContentSize().height, line);

  // In a row of the table: the row follows the text as it grows and shrinks.
  ReferenceSummaryTable table(pf::Rect(0, 0, 140, 1));
  auto cell = pf::make<SummaryTextCell>(pf::Rect(0, 0, 140, 40));
  // The view sits 10 points inside the cell on each side, which is where the 20 added to the
  // heights below comes from.
  view->setFrame(pf::Rect(10, 10, 120, 20));
  cell->addSubview(view);
  cell->setReferenceSummaryView(view.get());
  table.setCells({cell});
  EXPECT_EQ(cell->frame().height(), line + 20);
  view->setString(pf::String(u"Quillfeather Marsh Annabel Oddington Vale Rosamund Pike Hollow"));
  view->invalidateIntrinsicContentSizeIfNeeded();
  const double grown = cell->frame().height();
  EXPECT_GT(grown, line + 20);
  EXPECT_EQ(view->frame().height() + 20, grown);
  EXPECT_EQ(table.frame().height(), grown);
  // An edit that the view itself announces re-sizes the row too.
  view->setEditable(true);
  // Selecting the whole text makes the insertion replace it, so the row must shrink back to one
  // line.
  view->setSelectedRange(pf::Range{0, view->string().length()});
  view->insertText(pf::String(u"Short"));
  EXPECT_EQ(cell->frame().height(), line + 20);
  EXPECT_EQ(table.frame().height(), line + 20);
}

}  // namespace
