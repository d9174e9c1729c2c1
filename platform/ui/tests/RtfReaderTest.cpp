// RTF read into attributed text: the characters of each way RTF writes them, and the faces,
// sizes and fonts of the runs; what holds no document text is skipped, and damaged input
// gives what was read before the damage.
#include <gtest/gtest.h>

#include <string>

#include "pf/ui/Font.h"
#include "pf/ui/RtfReader.h"
#include "pf/ui/TextView.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class RtfReaderTest : public uitest::UiTest {
 protected:
  pf::Ref<pf::AttributedString> read(const std::string& rtf) {
    // The user font at 12 points is the base: \plain goes back to it, and its family stands in for
    // a face that can't be found.
    return pf::AttributedStringFromRtf(rtf, pf::Font::userFontOfSize(12));
  }
  std::string text(const std::string& rtf) { return read(rtf)->string().displayUtf8(); }
  // The index counts characters of the resulting text, not of the RTF source. Callers check the
  // returned Ref before they use it.
  pf::Ref<pf::Font> fontAt(const pf::AttributedString& s, std::size_t i) {
    return s.attributeAt(pf::FontAttributeName, i).objectAs<pf::Font>();
  }
};

TEST_F(RtfReaderTest, TheCharactersOfEachWayRtfWritesThem) {
  struct Case {
    const char* rtf;
    // Expected text as UTF-8 bytes. One literal is split before "bc" because a hex escape takes
    // every hex digit after it, and \xA0bc would be read as a single escape.
    const char* text;
  };
  const Case cases[] = {
      {R"({\rtf1\ansi Plain text.})", "Plain text."},
      {R"({\rtf1 One\par Two\line Three\tab Four})", "One\nTwo\nThree\tFour"},
      {"{\\rtf1 Line\r\nbreaks in the file\r\n are not text}",
       "Linebreaks in the file are not text"},
      {R"({\rtf1 \{braces\} and \\ back})", "{braces} and \\ back"},
      {R"({\rtf1 caf\u233 ?s and \u-244 ?x})", "caf\xC3\xA9s and \xEF\xBC\x8Cx"},
      {R"({\rtf1 \uc2 two\u8212 \'97\'97 stand-ins})", "two\xE2\x80\x94 stand-ins"},
      {R"({\rtf1 caf\'e9 \'93quoted\'94})", "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {R"({\rtf1 \emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})",
       "\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2"},
      {R"({\rtf1 a\~b\-c})",
       "a\xC2\xA0"
       "bc"},
      {R"({\rtf1{\fonttbl{\f0\froman Times;}}{\colortbl;\red0\green0\blue0;}{\*\generator W;}Kept})",
       "Kept"},
      {R"({\rtf1{\info{\title T}}{\header H}{\field{\*\fldinst HYPERLINK "x"}{\fldrslt shown}}})",
       "shown"},
      {R"({\rtf1 an unknown \word42 is nothing})", "an unknown is nothing"},
      {R"({\rtf1 cut off {\b in the mid)", "cut off in the mid"},
      {R"({\rtf1 closed }} too often}})", "closed  too often"},
      {"", ""},
  };
  // EXPECT lets the remaining cases run after a failure, and the RTF is printed to tell which one
  // failed.
  for (const Case& c : cases)
    EXPECT_EQ(text(c.rtf), c.text) << c.rtf;
}

TEST_F(RtfReaderTest, RunsCarryTheFontsFacesAndSizesOfTheirGroups) {
  // The text is ABCDE2F, so A to E are at 0 to 4, the raised 2 at 5 and F at 6. \fs counts half
  // points: \fs28 is 14 points.
  pf::Ref<pf::AttributedString> s =
      read(R"({\rtf1{\fonttbl{\f0\fnil Courier;}{\f1\fswiss Helvetica;}}\f1\fs28 A{\b B{\i C}}D)"
           R"(\ul E\ulnone{\super 2}\plain F})");
  ASSERT_EQ(s->string().displayUtf8(), "ABCDE2F");
  pf::Ref<pf::Font> a = fontAt(*s, 0), b = fontAt(*s, 1), c = fontAt(*s, 2), d = fontAt(*s, 3),
                    f = fontAt(*s, 6);
  ASSERT_TRUE(a && b && c && d && f);
  EXPECT_EQ(a->familyName(), "Helvetica");
  EXPECT_EQ(a->pointSize(), 14);
  EXPECT_FALSE(a->isBold());
  // C's group sits inside B's, so it inherits bold and adds italic, while B itself stays upright.
  EXPECT_TRUE(b->isBold());
  EXPECT_FALSE(b->isItalic());
  EXPECT_TRUE(c->isBold() && c->isItalic());
  EXPECT_EQ(d, a) << "the group's end gives the face back";
  EXPECT_EQ(s->attributeAt(pf::UnderlineStyleAttributeName, 4).integerValue(), 1);
  EXPECT_TRUE(s->attributeAt(pf::UnderlineStyleAttributeName, 5).isNull());
  EXPECT_EQ(s->attributeAt(pf::SuperscriptAttributeName, 5).integerValue(), 1);
  // \plain: the default font at its size.
  EXPECT_EQ(f->familyName(), pf::Font::userFontOfSize(12)->familyName());
  EXPECT_EQ(f->pointSize(), 12);
}

TEST_F(RtfReaderTest, AFontTheCatalogueLacksAndDeepGroupsAreNoFailure) {
  pf::Ref<pf::AttributedString> s = read(R"({\rtf1{\fonttbl{\f3 No Such Face;}}\f3 x})");
  ASSERT_EQ(s->string().displayUtf8(), "x");
  ASSERT_TRUE(fontAt(*s, 0));
  EXPECT_EQ(fontAt(*s, 0)->familyName(), pf::Font::userFontOfSize(12)->familyName());
  // 5000 groups are opened and none closed, so nesting this deep must not bring the reader down.
  // Only "top" and the first "x" are compared, which leaves open how many levels are read.
  std::string deep = "{\\rtf1 top";
  for (int i = 0; i < 5000; ++i)
    deep += "{x";
  EXPECT_EQ(text(deep).substr(0, 4), "topx");
}

TEST_F(RtfReaderTest, ATextViewTakesRtfInPlaceOfARange) {
  pf::TextView view(pf::Rect(0, 0, 200, 100));
  view.setString(pf::String::literal("before after"));
  // The range is a start and a length: "before " takes positions 0 to 6, so {7, 5} is exactly
  // "after". Position 8, checked below, is then the "o" of "bold".
  view.replaceCharactersInRange_withRTF(pf::Range{7, 5}, R"({\rtf1 {\b bold}})");
  EXPECT_EQ(view.string().displayUtf8(), "before bold");
  pf::Ref<pf::Font> font =
      view.textStorage().attributeAt(pf::FontAttributeName, 8).objectAs<pf::Font>();
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->isBold());
}

}  // namespace
