/*
 * Checks the conversion between styled strings, whose runs carry a length, face bits, size and
 * font name, and attributed strings, whose ranges carry attributes, in both directions and against
 * a base font. A run has size 0 or an empty font name to mean the base font's, and the way back
 * writes those same blanks, so a round trip can give an equal string. The last tests cover line
 * breaks and the display fonts, whose size comes from a user default and which serve when no base
 * font is given.
 */
#include <gtest/gtest.h>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Color.h"
#include "pf/ui/FontManager.h"

namespace {

// The defaults make a plain run in the base font: no face bits, size 0 and an empty font name.
CStyleRunElement MakeRun(int length, std::uint16_t face = 0, std::uint16_t size = 0,
                         const wchar_t* font = L"") {
  CStyleRunElement run;
  run.length = length;
  run.face = face;
  run.size = size;
  run.SetFontName(font);
  return run;
}

CStyledString Styled(const wchar_t* text, std::initializer_list<CStyleRunElement> runs) {
  CStyledString s;
  s.text = text;
  for (const auto& r : runs)
    s.runs.Add(r);
  return s;
}

class AttributedStyledText : public ::testing::Test {
 protected:
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::Ref<pf::Font> base = pf::Font::fontWithName("Helvetica Neue", 14);

  static pf::Ref<pf::Font> FontAt(const pf::AttributedString& a, std::size_t i) {
    const pf::Value v = a.attributeAt(pf::FontAttributeName, i);
    return v.template objectAs<pf::Font>();
  }
  // The fallback 99 lies outside the -1, 0 and 1 that the tests expect, so it cannot pass for a
  // real value.
  static std::int64_t NumberAt(const pf::AttributedString& a, const char* key, std::size_t i) {
    return a.attributeAt(key, i).integerValue(99);
  }
};

TEST_F(AttributedStyledText, RunFontsTraitsAndShiftsReachTheAttributedText) {
  auto a = attributedStringFromStyledString(
      Styled(L"Times", {MakeRun(5, kStyleBold | kStyleSuperscript, 12, L"Times")}), base);
  ASSERT_TRUE(a);
  pf::Range range;
  const auto& attributes = a->attributesAt(0, &range);
  EXPECT_EQ(range, (pf::Range{0, 5}));
  auto font = FontAt(*a, 0);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->familyName(), "Times");
  EXPECT_EQ(font->pointSize(), 12);
  EXPECT_TRUE(font->isBold());
  EXPECT_FALSE(font->isItalic());
  EXPECT_EQ(NumberAt(*a, pf::SuperscriptAttributeName, 0), 1);
  EXPECT_EQ(NumberAt(*a, pf::UnderlineStyleAttributeName, 0), 0);
  const pf::Value& color = attributes.at(pf::ForegroundColorAttributeName);
  EXPECT_EQ(color.template objectAs<pf::Color>(), pf::Color::textColor());
  EXPECT_FALSE(attributes.count(OZSmallCapsAttributeName));
}

TEST_F(AttributedStyledText, FontsFallBackToTheBaseFont) {
  // The mixed case shows that the symbol font is recognised whatever its spelling in capitals. A
  // font that cannot be used also drops the run's 30 points, while a run without a font name keeps
  // its 20.
  struct Case {
    const wchar_t* font;
    std::uint16_t size;
    const char* family;
    double points;
  } cases[] = {
      {L"SyMbOl", 30, "Helvetica Neue", 14},        // symbol: the base font at the base size
      {L"No Such Font", 30, "Helvetica Neue", 14},  // unknown: the base at its own size
      {L"", 0, "Helvetica Neue", 14},
      {L"", 20, "Helvetica Neue", 20},  // the base family at the run's size
      {L"Arial", 0, "Arial", 14},       // the run's family at the base size
  };
  for (const Case& c : cases) {
    auto a = attributedStringFromStyledString(Styled(L"x", {MakeRun(1, 0, c.size, c.font)}), base);
    ASSERT_TRUE(a);
    auto font = FontAt(*a, 0);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), c.family) << pf::String::fromWide(c.font)->displayUtf8();
    EXPECT_EQ(font->pointSize(), c.points) << pf::String::fromWide(c.font)->displayUtf8();
  }
}

TEST_F(AttributedStyledText, SubscriptWinsAndABoldBaseDoesNotMakeRunsBold) {
  // Bold has to come from the run's face bits: the first run lacks kStyleBold, so the bold base
  // must not show through. With both shift bits set the stored value is -1, the subscript's.
  auto boldBase = pf::FontManager::shared().convertFont_toHaveTrait(base, pf::BoldFontMask);
  ASSERT_TRUE(boldBase->isBold());
  auto a = attributedStringFromStyledString(
      Styled(L"ab", {MakeRun(1, kStyleSuperscript | kStyleSubscript), MakeRun(1, kStyleSmallCaps)}),
      boldBase);
  ASSERT_TRUE(a);
  EXPECT_EQ(NumberAt(*a, pf::SuperscriptAttributeName, 0), -1);
  EXPECT_FALSE(FontAt(*a, 0)->isBold());
  EXPECT_EQ(NumberAt(*a, OZSmallCapsAttributeName, 1), 1);
}

TEST_F(AttributedStyledText, CharactersAboveTheBasicPlaneKeepTheirRuns) {
  // "a", U+1D11E (two UTF-16 units), "b": the middle one is bold.
  auto styled = Styled(L"a\U0001D11Eb", {MakeRun(1), MakeRun(1, kStyleBold), MakeRun(1)});
  // Run lengths count wide characters, of which the middle symbol is one, but ranges count UTF-16
  // units. Runs of 1, 1 and 1 become ranges starting at 0, 1 and 3, with 1 + 2 + 1 = 4 units in
  // all, and the way back must turn the 2 into 1 again.
  auto a = attributedStringFromStyledString(styled, base);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->length(), 4u);
  pf::Range range;
  (void)a->attributesAt(1, &range);
  EXPECT_EQ(range, (pf::Range{1, 2}));
  EXPECT_TRUE(FontAt(*a, 2)->isBold());
  EXPECT_FALSE(FontAt(*a, 3)->isBold());

  CStyledString back = styledStringFromAttributedString(a.get(), base);
  EXPECT_EQ(back.text, styled.text);
  ASSERT_EQ(back.runs.GetSize(), 3);
  EXPECT_EQ(back.runs[1].length, 1);
  EXPECT_EQ(back.runs[1].face, kStyleBold);
  EXPECT_TRUE(back.StyleRunsAreValid());
}

TEST_F(AttributedStyledText, RunsPastTheEndAreCutAndUncoveredTextStaysBare) {
  auto over = attributedStringFromStyledString(Styled(L"abc", {MakeRun(10, kStyleItalic)}), base);
  ASSERT_TRUE(over);
  EXPECT_TRUE(FontAt(*over, 2)->isItalic());

  auto bare = attributedStringFromStyledString(Styled(L"abc", {}), base);
  ASSERT_TRUE(bare);
  // Without a run there are no attributes at all, not even the base font.
  EXPECT_TRUE(bare->attributesAt(0).empty());

  auto empty = attributedStringFromStyledString(CStyledString(), base);
  // Empty input gives an empty object rather than null, and further down a null object converts
  // back to a styled string without runs.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length(), 0u);
  CStyledString none = styledStringFromAttributedString(empty.get(), base);
  EXPECT_TRUE(none.text.empty());
  EXPECT_EQ(none.runs.GetSize(), 0);
  EXPECT_EQ(styledStringFromAttributedString(nullptr, base).runs.GetSize(), 0);
}

TEST_F(AttributedStyledText, SizesAndFamiliesOfTheBaseFontBecomeZeroAndEmpty) {
  struct Case {
    const char* family;
    double points;
    std::uint16_t size;
    const wchar_t* name;
  } cases[] = {
      {"Helvetica Neue", 14, 0, L""},          {"Helvetica Neue", 14.6, 0, L""},
      {"Helvetica Neue", 15.2, 15, L""},       {"Arial", 14, 0, L"Arial"},
      {"Courier New", 9.9, 9, L"Courier New"},
  };
  for (const Case& c : cases) {
    pf::AttributedString::Attributes attributes;
    attributes[pf::FontAttributeName] = pf::Value(pf::Font::fontWithName(c.family, c.points));
    CStyleRunElement run = MakeRun(3);
    // Points lose their fraction before they are compared with the base size of 14: 14.6 becomes
    // 14 and is stored as 0, while 15.2 becomes 15 and 9.9 becomes 9, which differ and are stored.
    // The length is left as it was.
    AttributesToSE(attributes, run, base);
    EXPECT_EQ(run.size, c.size) << c.family << " " << c.points;
    EXPECT_EQ(std::wstring(run.FontName()), c.name) << c.family << " " << c.points;
    EXPECT_EQ(run.length, 3);
  }
}

TEST_F(AttributedStyledText, AttributesSetOnlyTheBitsTheyCarry) {
  struct Case {
    pf::AttributedString::Attributes attributes;
    std::uint16_t before;
    std::uint16_t after;
  };
  auto italic = pf::FontManager::shared().convertFont_toHaveTrait(base, pf::ItalicFontMask);
  // The values matter, not just their presence: small caps is set by 1 but cleared by 2, underline
  // is set by 2 and cleared by 0, and a shift of 1.5 counts as superscript. The italic font also
  // clears the bold bit, since a font settles both traits.
  std::vector<Case> cases = {
      // No attributes: plain, but bits outside the styled set stay.
      {{}, kStyleBold | 0x0010 | 0x0100, 0x0010 | 0x0100},
      {{{OZSmallCapsAttributeName, pf::Value(2)}}, kStyleSmallCaps, 0},
      {{{OZSmallCapsAttributeName, pf::Value(1)}}, 0, kStyleSmallCaps},
      {{{pf::UnderlineStyleAttributeName, pf::Value(2)}}, 0, kStyleUnderline},
      {{{pf::UnderlineStyleAttributeName, pf::Value(0)}}, kStyleUnderline, 0},
      {{{pf::SuperscriptAttributeName, pf::Value(-1)}}, kStyleSuperscript, kStyleSubscript},
      {{{pf::SuperscriptAttributeName, pf::Value(1.5)}}, 0, kStyleSuperscript},
      {{{pf::FontAttributeName, pf::Value(italic)}}, kStyleBold, kStyleItalic},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CStyleRunElement run = MakeRun(1, cases[i].before);
    AttributesToSE(cases[i].attributes, run, base);
    EXPECT_EQ(run.face, cases[i].after) << "case " << i;
  }
}

TEST_F(AttributedStyledText, RangesThatDifferOnlyInColourBecomeOneRun) {
  auto a = pf::make<pf::AttributedString>(pf::String(u"redblue"));
  a->addAttribute(pf::FontAttributeName, pf::Value(base), pf::Range{0, 7});
  a->addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::redColor()),
                  pf::Range{0, 3});
  a->addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::blueColor()),
                  pf::Range{3, 4});
  // The colours make two attribute ranges, of 3 and 4 characters. Colour does not keep styled runs
  // apart, so the two, alike in font and face, join into one run of 3 + 4 = 7.
  ASSERT_EQ(a->runs().size(), 2u);
  CStyledString s = styledStringFromAttributedString(a.get(), base);
  EXPECT_EQ(s.text, L"redblue");
  ASSERT_EQ(s.runs.GetSize(), 1);
  EXPECT_EQ(s.runs[0].length, 7);
  EXPECT_EQ(s.runs[0].size, 0);
  EXPECT_TRUE(s.runs[0].FontName().empty());
}

TEST_F(AttributedStyledText, StyledStringsSurviveTheRoundTrip) {
  // The lengths 6 + 5 + 7 + 5 cover the 23 characters exactly, so no run is cut and no text is
  // left bare; either would keep the result from being equal.
  auto original =
      Styled(L"Plain bold Italic under",
             {MakeRun(6), MakeRun(5, kStyleBold), MakeRun(7, kStyleItalic, 18, L"Times"),
              MakeRun(5, kStyleUnderline | kStyleSmallCaps)});
  auto a = attributedStringFromStyledString(original, base);
  ASSERT_TRUE(a);
  EXPECT_EQ(styledStringFromAttributedString(a.get(), base), original);
}

TEST_F(AttributedStyledText, LineBreaksBecomeCarriageReturns) {
  // A carriage return with its line feed counts as one break, so nine characters become seven. The
  // underline covers the first four, up to the b, which moves from index 3 to 2 and must keep it.
  auto a = pf::make<pf::AttributedString>(pf::String(u"a\r\nb\nc\n\r\n"));
  a->addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), pf::Range{0, 4});
  changeNtoR(*a);
  EXPECT_EQ(a->string(), pf::String(u"a\rb\rc\r\r"));
  EXPECT_EQ(a->attributeAt(pf::UnderlineStyleAttributeName, 2).integerValue(), 1);
}

TEST_F(AttributedStyledText, DisplayFontsFollowTheSizeDefault) {
  EXPECT_EQ(defaultFontSize(), 14);
  ASSERT_TRUE(
      Refloom::ApplicationUserDefaults().setString("prefLibraryDisplayFontSize.v20", "17.5"));
  EXPECT_EQ(defaultFontSize(), 17.5);
  EXPECT_EQ(generalDisplayFont()->familyName(), "Helvetica Neue");
  EXPECT_EQ(fixedWidthFont()->familyName(), "Courier New");
  EXPECT_EQ(fixedWidthFont()->pointSize(), 17.5);
  EXPECT_TRUE(fieldHeaderFont()->isBold());
  EXPECT_FALSE(referenceTextFont()->isBold());
  ASSERT_TRUE(libraryListFont());
  for (const char* text : {"0", "none", ""}) {
    ASSERT_TRUE(
        Refloom::ApplicationUserDefaults().setString("prefLibraryDisplayFontSize.v20", text));
    EXPECT_EQ(defaultFontSize(), 14) << text;
  }
  // Without a base font, the conversions use the display font.
  ASSERT_TRUE(Refloom::ApplicationUserDefaults().setString("prefLibraryDisplayFontSize.v20", "16"));
  // The run's size is 0 and the base font null, so the 16 can only come from the default just set.
  auto a = attributedStringFromStyledString(Styled(L"x", {MakeRun(1)}), nullptr);
  EXPECT_EQ(FontAt(*a, 0)->pointSize(), 16);
}

}  // namespace
