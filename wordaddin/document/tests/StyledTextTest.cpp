// Styled text into ranges and the add-in's four paragraph styles.

#include <gtest/gtest.h>

#include "pf/word/Field.h"
#include "pf/word/Font.h"
#include "pf/word/Style.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/AddinStyles.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

using pf::word::Font;

// A run given only a length sets no face, size or font of its own; the first test expects such a
// run to come out in the base font.
CStyleRunElement StyleRun(int length, std::uint16_t face = 0, std::uint16_t size = 0,
                          const wchar_t* font = L"") {
  CStyleRunElement run;
  run.length = length;
  run.face = face;
  run.size = size;
  run.SetFontName(font);
  return run;
}

CStyledString Styled(const wchar_t* text, std::initializer_list<CStyleRunElement> runs) {
  CStyledString s(text);
  // Drops whatever runs the constructor may have made. If they stayed, they would stand before the
  // given runs and shift every attribute along the text.
  s.runs.SetSize(0);
  for (const auto& r : runs)
    s.runs.Add(r);
  return s;
}

class StyledTextTest : public AddinDocumentTest {};

TEST_F(StyledTextTest, RunsGetTheirFontsAndPlainRunsKeepTheBaseFont) {
  auto doc = NewDocument(u"Start.\rEnd.");
  auto at = After(doc, u"Start.");
  Font base = GetFirstFont(at);
  base.setName(u"Liberation Serif");
  base.setSize(11);
  // "ab" plain, "cd" bold italic 14 pt, "e" plain, "f" super- and subscript, then a
  // character beyond U+FFFF (two positions) in small capitals, then "g" in another font.
  const CStyledString text = Styled(
      L"abcdef\U0001D49Cg", {StyleRun(2), StyleRun(2, kStyleBold | kStyleItalic, 14), StyleRun(1),
                             StyleRun(1, kStyleSuperscript | kStyleSubscript),
                             StyleRun(1, kStyleSmallCaps), StyleRun(1, 0, 0, L"Liberation Mono")});
  // The run lengths add up to 2+2+1+1+1+1 = 8 wide characters, with U+1D49C counted once, but the
  // document counts UTF-16 units and holds 9. The insert has to turn run lengths into document
  // positions, so "g" is read at offset 8, not 7.
  InsertStyledTextEx(at, text, base, nullptr);
  EXPECT_EQ(at->text(), u"abcdef\U0001D49Cg");
  const std::int32_t s = at->start();
  // Reads one document position at a time, so that a range never mixes two runs. Offsets count
  // from the start of the inserted text, since "Start." stands before it.
  auto fontAt = [&](int offset) { return doc->range(s + offset, s + offset + 1)->font(); };
  EXPECT_EQ(fontAt(0).name(), u"Liberation Serif");
  EXPECT_EQ(fontAt(0).bold(), 0);
  EXPECT_EQ(fontAt(2).bold(), Font::kTrue);
  EXPECT_EQ(fontAt(3).italic(), Font::kTrue);
  EXPECT_EQ(fontAt(3).size(), 14);
  // Run "e" follows the 14 pt bold run and must fall back to the base font, so formatting may not
  // leak from one run into the next.
  EXPECT_EQ(fontAt(4).size(), 11);
  EXPECT_EQ(fontAt(4).bold(), 0);
  EXPECT_EQ(fontAt(5).superscript(), Font::kTrue);
  // With both flags set in one run, superscript wins and subscript stays off.
  EXPECT_EQ(fontAt(5).subscript(), 0);
  EXPECT_EQ(fontAt(6).smallCaps(), Font::kTrue);
  EXPECT_EQ(fontAt(7).smallCaps(), Font::kTrue);  // the second half of the character
  EXPECT_EQ(fontAt(8).name(), u"Liberation Mono");
  EXPECT_EQ(fontAt(8).smallCaps(), 0);
}

TEST_F(StyledTextTest, EqualRunAttributesShareOneFontAndBaseFlagsStay) {
  CFontMap fonts;
  Font base;
  base.setBold(true);
  const Font italic = fonts.GetFont(StyleRun(3, kStyleItalic), base);
  fonts.GetFont(StyleRun(9, kStyleItalic), base);  // another length, the same attributes
  fonts.GetFont(StyleRun(3, kStyleUnderline), base);
  // Three calls leave two entries: the italic runs of length 3 and 9 share one, and the underlined
  // run takes the other. Length must therefore stay out of the comparison.
  EXPECT_EQ(fonts.size(), 2u);
  // A flag the run does not set keeps the base font's value.
  EXPECT_EQ(italic.bold(), Font::kTrue);
  EXPECT_EQ(italic.italic(), Font::kTrue);
}

TEST_F(StyledTextTest, AnEmptyStringClearsTheRangeAndAStyleComesFirst) {
  auto doc = NewDocument(u"Keep old text here.");
  // The search text includes the trailing space, so that removing it leaves one space between
  // "Keep" and "text".
  auto old = FindText(doc, u"old ");
  InsertStyledTextEx(old, CStyledString(), GetFirstFont(old), nullptr);
  EXPECT_EQ(doc->content()->text(), u"Keep text here.\r");

  auto styled = NewDocument(u"Line one.");
  auto line = styled->content();
  // Leaves the final paragraph mark out of the range. The replacement then goes in front of the
  // mark, and the document still ends in a single "\r".
  line->setEnd(line->end() - 1);
  auto title = styled->addStyle(u"Heading Invented", pf::word::StyleType::Paragraph);
  InsertStyledTextEx(line, CStyledString(L"Replaced."), GetFirstFont(line), title);
  EXPECT_EQ(styled->content()->text(), u"Replaced.\r");
  EXPECT_EQ(line->style()->name(), u"Heading Invented");
}

TEST_F(StyledTextTest, RangeAndFieldHelpers) {
  auto doc = NewDocument(u"Before after.");
  auto at = After(doc, u"Before");
  auto field = at->addField(pf::word::FieldType::Quote, u"\"shown\"");
  EXPECT_EQ(field->kind(), pf::word::FieldKind::Warm);
  auto whole = MakeFieldRange(field);
  // A field takes up one position before its code and one after its result. The helper's range
  // must cover both, or it would cut the field apart.
  EXPECT_EQ(whole->start(), field->code()->start() - 1);
  EXPECT_EQ(whole->end(), field->result()->end() + 1);
  // Although the range spans the whole field, only the result is returned, without the code or the
  // marks around it.
  EXPECT_EQ(GetSafeText(whole), u"shown");

  auto bold = FindText(doc, u"after");
  bold->font().setBold(true);
  bold->font().setItalic(true);
  ClearFormatting(bold);
  EXPECT_EQ(bold->font().bold(), 0);
  EXPECT_EQ(bold->font().italic(), 0);

  // Empties the result but keeps the field: its result range is still there with start equal to
  // end, and the visible text reads as it did before the field was added.
  ClearDisplayText(field->result());
  EXPECT_EQ(field->result()->start(), field->result()->end());
  EXPECT_EQ(doc->content()->text(), u"Before after.\r");
}

TEST_F(StyledTextTest, UndoRecordEndsOnceAndOnlyByTheScopeThatStartedIt) {
  auto doc = NewDocument(u"Text.");
  stUndoRecord outer(22998);
  EXPECT_TRUE(app_->undoRecord().isRecordingCustomRecord());
  {
    // The outer scope already has a record open, so this one starts none. Neither its EndRecording
    // nor its destructor may close the outer record, which the check after the block confirms.
    stUndoRecord inner(22999);
    EXPECT_FALSE(inner.EndRecording());
  }
  EXPECT_TRUE(app_->undoRecord().isRecordingCustomRecord());
  EXPECT_TRUE(outer.EndRecording());
  // The record was closed by the call before, so a second call has nothing left to end and reports
  // false.
  EXPECT_FALSE(outer.EndRecording());
  EXPECT_FALSE(app_->undoRecord().isRecordingCustomRecord());
}

TEST_F(StyledTextTest, AddinStylesAreMadeOnceAndFollowTheLayoutWhereTheyShould) {
  auto doc = NewDocument(u"One.\rTwo.\rThree.\rFour.\rFive.");
  auto paragraphs = doc->content()->paragraphs();
  // The index counts from zero, so this is paragraph 4 of five, the only one given right
  // alignment.
  paragraphs[3]->paragraphFormat().setAlignment(pf::word::Alignment::Right);
  LayoutSpec layout;
  layout.FontName = L"Liberation Sans";
  layout.FontSize = 13;
  struct Spacing {
    int lineSpacing;
    double points;
  };
  // All passes run on one document, and each expects the style to match the layout just passed in:
  // codes 0, 1 and 2 give 12, 18 and 24 points, six more for each step.
  for (const Spacing& c : {Spacing{0, 12}, Spacing{1, 18}, Spacing{2, 24}}) {
    layout.LineSpacing = c.lineSpacing;
    // A new style takes the alignment of paragraph 4 of five.
    auto style = GetBibliographyStyle(doc, doc->content(), layout);
    EXPECT_EQ(style->paragraphFormat().alignment(), pf::word::Alignment::Right);
    EXPECT_EQ(style->paragraphFormat().lineSpacing(), c.points);
    EXPECT_EQ(style->font().name(), u"Liberation Sans");
    EXPECT_EQ(style->font().size(), 13);
    EXPECT_EQ(style->baseStyle()->styleId(), doc->style(pf::word::BuiltinStyle::Normal)->styleId());
  }
  // One paragraph: its own alignment.
  auto single = NewDocument(u"Alone.");
  single->content()->paragraphFormat().setAlignment(pf::word::Alignment::Center);
  EXPECT_EQ(GetBibliographyStyle(single, single->content(), layout)->paragraphFormat().alignment(),
            pf::word::Alignment::Center);

  auto title = GetBibliographyTitleStyle(doc, layout);
  EXPECT_EQ(title->paragraphFormat().alignment(), pf::word::Alignment::Center);
  // Stands for a change made by the user. The next call must bring the font name and size in line
  // with the new layout and still leave this alignment alone.
  title->paragraphFormat().setAlignment(pf::word::Alignment::Left);
  layout.FontName = L"Liberation Mono";
  layout.FontSize = 9;
  title = GetBibliographyTitleStyle(doc, layout);
  EXPECT_EQ(title->font().name(), u"Liberation Mono");
  EXPECT_EQ(title->font().size(), 9);
  EXPECT_EQ(title->paragraphFormat().alignment(), pf::word::Alignment::Left);

  auto category = GetCategoryTitleStyle(doc);
  EXPECT_EQ(category->font().bold(), Font::kTrue);
  EXPECT_EQ(category->paragraphFormat().spaceBefore(), 6);
  EXPECT_EQ(category->paragraphFormat().alignment(), pf::word::Alignment::Center);
  category->font().setBold(false);
  EXPECT_EQ(GetCategoryTitleStyle(doc)->font().bold(), 0);  // the user's change stays
  // The heading style is aligned left, whereas the category title style above is centred.
  EXPECT_EQ(GetCategoryHeadingStyle(doc)->paragraphFormat().alignment(), pf::word::Alignment::Left);
  EXPECT_EQ(MapAlignment(1), pf::word::Alignment::Center);
  EXPECT_EQ(MapAlignment(2), pf::word::Alignment::Left);
}

}  // namespace
}  // namespace WT::test
