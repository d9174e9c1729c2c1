// The dialogs' text functions: styled strings to attributed text and back, the font
// attributes of a selection read and applied, the font controls, and the string table.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Common/CStyledString.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace {

using namespace CocoaDialogs;

// The defaults, an empty font name and size 0, mean that the run takes the base font. When the run
// goes through Styled its length is worked out there, so callers pass 0.
CStyleRunElement StyleRun(int length, std::uint16_t face = 0, const wchar_t* font = L"",
                          std::uint16_t size = 0) {
  CStyleRunElement run;
  run.length = length;
  run.face = face;
  run.size = size;
  run.SetFontName(font);
  return run;
}

// Builds a styled string from pairs of text and style. Each run's length is taken from its text,
// so the runs cover the text without gaps or overlap.
CStyledString Styled(std::initializer_list<std::pair<const wchar_t*, CStyleRunElement>> parts) {
  CStyledString s;
  for (const auto& [text, run] : parts) {
    CStyleRunElement r = run;
    r.length = static_cast<int>(std::wcslen(text));
    s.AddStyledText(text, r.length, r);
  }
  return s;
}

class StyledTextConversion : public ::testing::Test {
 protected:
  // Declared ahead of the font because members are built in this order and destroyed in reverse:
  // the runtime is there for the font's whole life.
  pf::test::TestRuntime runtime_;
  pf::Ref<pf::Font> base_ = pf::Font::fontWithName("Helvetica", 12);
};

TEST_F(StyledTextConversion, EveryStyleAndOtherFontsComeBackAfterTheRoundTrip) {
  const CStyledString original =
      Styled({{L"plain ", StyleRun(0)},
              {L"bold ", StyleRun(0, kStyleBold)},
              {L"italic ", StyleRun(0, kStyleItalic)},
              {L"under ", StyleRun(0, kStyleUnderline)},
              {L"up", StyleRun(0, kStyleSuperscript)},
              {L"down", StyleRun(0, kStyleSubscript)},
              {L" other", StyleRun(0, kStyleBold | kStyleItalic, L"Times", 18)}});
  auto attributed = attributedStringFromStyledString(original, base_);
  ASSERT_TRUE(attributed);
  EXPECT_EQ(attributed->string().displayUtf8(), "plain bold italic under updown other");
  // The same base font has to be given both ways. The runs that named no font must come back with
  // an empty name and size 0, not as Helvetica 12, and the comparison below checks that for each
  // character.
  const CStyledString back = styledStringFromAttributedString(*attributed, base_);
  EXPECT_EQ(back.text, original.text);
  // The same style for every character (runs of equal style may merge).
  auto styleAt = [](const CStyledString& s, std::size_t at) {
    std::size_t start = 0;
    for (int i = 0; i < s.runs.GetSize(); ++i) {
      if (at < start + static_cast<std::size_t>(s.runs[i].length)) return s.runs[i];
      start += static_cast<std::size_t>(s.runs[i].length);
    }
    return CStyleRunElement{};
  };
  for (std::size_t i = 0; i < original.text.size(); ++i) {
    const CStyleRunElement a = styleAt(original, i), b = styleAt(back, i);
    EXPECT_EQ(a.face, b.face) << i;
    EXPECT_EQ(a.size, b.size) << i;
    EXPECT_EQ(std::wstring(a.FontName()), std::wstring(b.FontName())) << i;
  }
}

TEST_F(StyledTextConversion, EmptyTextsUnknownFamiliesAndCharactersOutsideTheBasicPlane) {
  // Empty: no attributes at all.
  auto empty = attributedStringFromStyledString(CStyledString(), base_);
  EXPECT_EQ(empty->length(), 0u);
  EXPECT_TRUE(empty->runs().empty());

  // Runs naming no font take the base font at its size.
  auto plain = attributedStringFromStyledString(CStyledString(L"text"), base_);
  auto font = plain->attributeAt(pf::FontAttributeName, 0).objectAs<pf::Font>();
  ASSERT_TRUE(font);
  EXPECT_EQ(font->familyName(), "Helvetica");
  EXPECT_EQ(font->pointSize(), 12);

  // A family the system lacks: no font attribute, but the colour and the underline.
  auto unknown = attributedStringFromStyledString(
      Styled({{L"odd", StyleRun(0, kStyleUnderline, L"No Such Family Anywhere")}}), base_);
  // The font attribute is left out instead of falling back to the base font, while the rest of the
  // run's style is still applied.
  EXPECT_FALSE(unknown->attributeAt(pf::FontAttributeName, 0).objectAs<pf::Font>());
  EXPECT_TRUE(unknown->attributeAt(pf::ForegroundColorAttributeName, 0).objectAs<pf::Color>());
  EXPECT_EQ(unknown->attributeAt(pf::UnderlineStyleAttributeName, 0).integerValue(), 1);

  // A character outside the basic plane counts once in its run: the bold run after it
  // still starts at the right unit.
  CStyledString wide;
  // The first character is one wide character but two UTF-16 units. The run length of 2 counts
  // wide characters, while the attributed string counts units.
  const std::wstring first = std::wstring(1, wchar_t(0x1F600)) + L"a";
  wide.AddStyledText(first.c_str(), 2, StyleRun(2));
  wide.AddStyledText(L"bold", 4, StyleRun(4, kStyleBold));
  auto shifted = attributedStringFromStyledString(wide, base_);
  // Two units for the first character, one for "a" and four for "bold" make 7. Bold therefore
  // starts at unit 3, and unit 2 is the "a" before it; taking the run length 2 as units would make
  // that "a" bold.
  EXPECT_EQ(shifted->length(), 7u);
  auto boldFont = shifted->attributeAt(pf::FontAttributeName, 3).objectAs<pf::Font>();
  ASSERT_TRUE(boldFont);
  EXPECT_TRUE(boldFont->isBold());
  auto before = shifted->attributeAt(pf::FontAttributeName, 2).objectAs<pf::Font>();
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->isBold());
  EXPECT_EQ(styledStringFromAttributedString(*shifted, base_).text, wide.text);
}

TEST_F(StyledTextConversion, TheAttributesOfASelectionAreMixedWhereTheyDifferAndApplyInsideIt) {
  pf::TextView view(pf::Rect(0, 0, 300, 100));
  auto text = attributedStringFromStyledString(Styled({{L"plain ", StyleRun(0)},
                                                       {L"bold", StyleRun(0, kStyleBold)},
                                                       {L" tail", StyleRun(0, 0, L"", 10)}}),
                                               base_);
  view.textStorage().setAttributedString(*text);
  // From the middle of the bold run into the plain one.
  view.setSelectedRange(pf::Range{8, 5});
  TextAttributes read = textAttributes(view);
  // A mixed state reads as -1 and a mixed size as 0. A mixed family would be an empty optional,
  // but both runs here are in the base family, so it has a value.
  EXPECT_EQ(read.bold, -1);
  EXPECT_EQ(read.italic, 0);
  EXPECT_EQ(read.fontSize, 0) << "12 and 10 points mix";
  ASSERT_TRUE(read.fontFamily);

  // Only italic is decided here. The -1 in bold and underline tells setTextAttributes to leave
  // those as each character has them.
  TextAttributes italic;
  italic.bold = -1;
  italic.underline = -1;
  italic.italic = 1;
  setTextAttributes(view, italic);
  auto fontAt = [&](std::size_t i) {
    return view.textStorage().attributeAt(pf::FontAttributeName, i).objectAs<pf::Font>();
  };
  for (std::size_t i = 8; i < 13; ++i)
    EXPECT_TRUE(fontAt(i)->isItalic()) << i;
  // Characters 7 and 13 lie just outside the selection on either side, which shows that the change
  // is cut to the range even in the middle of a run.
  EXPECT_FALSE(fontAt(7)->isItalic());
  EXPECT_FALSE(fontAt(13)->isItalic());
  EXPECT_TRUE(fontAt(9)->isBold()) << "a mixed state changes nothing";
  EXPECT_FALSE(fontAt(11)->isBold());

  // Merging: a value once mixed stays mixed.
  TextAttributes a, b;
  a.fontFamily = "Helvetica";
  a.fontSize = 12;
  b.fontFamily = "Times";
  b.fontSize = 12;
  b.bold = 1;
  // The families differ, so the merged one is empty; the equal sizes stay 12; bold off and bold on
  // become -1.
  a |= b;
  EXPECT_FALSE(a.fontFamily);
  EXPECT_EQ(a.fontSize, 12);
  EXPECT_EQ(a.bold, -1);
  a |= TextAttributes{};
  EXPECT_EQ(a.bold, -1);
}

TEST_F(StyledTextConversion, TheFontControlsOfferTheFamiliesAndTheSizes) {
  pf::PopUpButton popup;
  // No family stands for a mixed selection, which gets an entry of its own at index 0, ahead of
  // the families.
  InitFontPopUpButton(popup, std::nullopt);
  ASSERT_GT(popup.numberOfItems(), 1);
  EXPECT_EQ(popup.indexOfSelectedItem(), 0) << "mixed fonts first and chosen";
  InitFontPopUpButton(popup, std::string("Helvetica"));
  EXPECT_EQ(popup.titleOfSelectedItem().displayUtf8(), "Helvetica");
  InitFontPopUpButton(popup, std::string("No Such Family Anywhere"));
  // An unknown family is not added to the list and does not fall back to the first entry: nothing
  // is selected.
  EXPECT_EQ(popup.indexOfSelectedItem(), -1);

  ComboBox box(pf::Rect(0, 0, 80, 24));
  InitFontSizesComboBox(box, 12);
  // Filling again must replace the entries, or the box would hold 32. The size passed last is the
  // one shown.
  InitFontSizesComboBox(box, 14);
  EXPECT_EQ(box.numberOfItems(), 16) << "filled twice, sixteen entries";
  EXPECT_EQ(box.stringValue().displayUtf8(), "14");
  EXPECT_EQ(box.indexOfSelectedItem(), 5);
  box.setStringValue(pf::String());
  InitFontSizesComboBox(box, 0);
  EXPECT_EQ(box.stringValue().displayUtf8(), "") << "a mixed size shows none";
  EXPECT_EQ(box.indexOfSelectedItem(), -1);
}

TEST_F(StyledTextConversion, TextsMissingFromTheStringTableReadAsTheirDefaultOrTheirKey) {
  // With a default given, a missing key yields that text, its placeholder untouched. With none,
  // the key itself is shown.
  EXPECT_EQ(NSLoadString("NoSuchKey.Anywhere", "Library: %@").displayUtf8(), "Library: %@");
  EXPECT_EQ(NSLoadString("No default").displayUtf8(), "No default");
  // Checks both directions at once, with a letter beyond ASCII and a character that needs two
  // UTF-16 units.
  EXPECT_EQ(ToMFCString(ToNSString(std::wstring(L"Z\u00fcrich \U0001F600"))),
            CString(L"Z\u00fcrich \U0001F600"));
  // A null pointer is accepted and reads as an empty string.
  EXPECT_EQ(ToMFCString(static_cast<const pf::String*>(nullptr)), CString());
}

}  // namespace
