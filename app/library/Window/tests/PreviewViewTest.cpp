/*
 * Checks how a preview text view treats the text put into it: tail indents are taken out, search
 * terms get a highlight background, and Copy depends on a selection. The fixture builds a fresh
 * view for each test, and its helpers read results back from the view's text storage by character
 * index. The view remembers its search terms, so call order matters: terms set once carry over to
 * later toggles and to text inserted afterwards.
 */
#include <gtest/gtest.h>

#include "app/core/Window/OZColorExtensions.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Color.h"
#include "pf/ui/MenuItem.h"

namespace {

class PreviewView : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  pf::Ref<OZPreviewView> preview = OZPreviewView::create<OZPreviewView>(pf::Rect(0, 0, 300, 200));

  void SetUp() override { OZColorExtensions::appAppearanceChanged(); }
  bool marked(std::size_t index) {
    return preview->textStorage()
               .attributeAt(pf::BackgroundColorAttributeName, index)
               .objectAs<pf::Color>() == OZColorExtensions::ozTermHighlight();
  }
  // Varies the tail indent alone. The head indent stays at 10 so that a test can see the rest of
  // the style survive.
  static pf::Value indent(double tail) {
    return pf::Value(pf::Value::Dictionary{{OZPreviewView::kTailIndentKey, pf::Value(tail)},
                                           {"NSHeadIndent", pf::Value(10.0)}});
  }
  double tailAt(std::size_t index) {
    return preview->textStorage()
        .attributeAt(OZPreviewView::kParagraphStyleAttribute, index)
        .dictionaryValue()
        .at(OZPreviewView::kTailIndentKey)
        .realValue();
  }
};

TEST_F(PreviewView, FormattedTextLosesItsTailIndentsStepByStep) {
  // Three paragraph styles; the middle one covers a single character, which the walk
  // (two past each range's end) steps over.
  pf::AttributedString formatted(u"Smith, J. Title\nX\nJournal");
  // The ranges meet without gaps: 0 to 15 is the first line with its newline, 16 is the X, and 17
  // to 24 is the second newline with "Journal".
  formatted.addAttribute(OZPreviewView::kParagraphStyleAttribute, indent(-20), pf::Range{0, 16});
  formatted.addAttribute(OZPreviewView::kParagraphStyleAttribute, indent(-30), pf::Range{16, 1});
  formatted.addAttribute(OZPreviewView::kParagraphStyleAttribute, indent(-40), pf::Range{17, 8});
  preview->replaceCharactersInRange_withFormattedText(pf::Range{0, 0}, formatted);
  EXPECT_EQ(tailAt(0), 0);
  EXPECT_EQ(tailAt(16), -30);
  EXPECT_EQ(tailAt(20), 0);
  // The other settings of a style stay.
  EXPECT_EQ(preview->textStorage()
                .attributeAt(OZPreviewView::kParagraphStyleAttribute, 0)
                .dictionaryValue()
                .at("NSHeadIndent")
                .realValue(),
            10);
}

TEST_F(PreviewView, SearchTermsAreMarkedWithoutRegardToCase) {
  preview->replaceCharactersInRange_withFormattedText(
      pf::Range{0, 0}, pf::AttributedString(u"Cell biology of cells"));
  // The upper-case term must match both spellings. Index 0 starts "Cell", 17 is the e inside
  // "cells", so a match within a longer word counts, and 5 is the b of "biology".
  preview->enableSearchHighlight_withTerms(true, {u"CELL"});
  EXPECT_TRUE(marked(0));
  EXPECT_TRUE(marked(17));
  EXPECT_FALSE(marked(5));
  EXPECT_EQ(
      preview->textStorage().attributeAt(pf::ForegroundColorAttributeName, 0).objectAs<pf::Color>(),
      pf::Color::named("selectedTextColor"));
  // On again without terms keeps the earlier ones; off clears the marks.
  preview->enableSearchHighlight(false);
  EXPECT_FALSE(marked(0));
  preview->enableSearchHighlight(true);
  EXPECT_EQ(preview->searchTerms().size(), 1u);
  EXPECT_TRUE(marked(17));
  // New text is marked again.
  preview->replaceCharactersInRange_withFormattedText(pf::Range{0, preview->textStorage().length()},
                                                      pf::AttributedString(u"no match; cell"));
  // In the new text "cell" starts at index 10, while index 0 carried a mark before the replacement
  // and must have lost it.
  EXPECT_FALSE(marked(0));
  EXPECT_TRUE(marked(10));
}

TEST_F(PreviewView, TheMissingStyleTextIsNeverMarked) {
  const pf::String error = OZPreviewView::previewErrorText();
  // An empty text would let the loop below pass without checking a character.
  ASSERT_FALSE(error.empty());
  preview->enableSearchHighlight_withTerms(true, {u"the", u"preview"});
  preview->showMissingStylePreview();
  EXPECT_EQ(preview->string(), error);
  for (std::size_t i = 0; i < error.length(); ++i)
    ASSERT_FALSE(marked(i)) << i;
}

TEST_F(PreviewView, OnlyCopyWithASelectionIsEnabled) {
  preview->setString(u"Some text");
  auto copy = pf::make<pf::MenuItem>(u"Copy", pf::Selector("copy:"));
  auto paste = pf::make<pf::MenuItem>(u"Paste", pf::Selector("paste:"));
  preview->setSelectedRange(pf::Range{0, 0});
  EXPECT_FALSE(preview->validateMenuItem(*copy));
  preview->setSelectedRange(pf::Range{0, 4});
  EXPECT_TRUE(preview->validateMenuItem(*copy));
  // Four characters are still selected here, so the refusal comes from the item and not from the
  // selection.
  EXPECT_FALSE(preview->validateMenuItem(*paste));
  EXPECT_EQ(preview->secretIdentity().displayUtf8(), "Preview");
}

}  // namespace
