/*
 * Pins down how text is escaped for XML, in UTF-8 and wide strings: markup as entities, whitespace
 * as character references, and what XML cannot carry replaced.
 */
#include "pf/XmlEscaping.h"

#include <gtest/gtest.h>

using pf::XmlApostrophe;
using pf::xmlEscaped;

TEST(XmlEscaping, MarkupWhitespaceAndControls) {
  EXPECT_EQ(xmlEscaped("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  // References survive attribute parsing; a raw tab or line break there would be read as a space.
  EXPECT_EQ(xmlEscaped("1\t2\n3\r4"), "1&#x9;2&#xA;3&#xD;4");
  // The explicit length of 6 keeps the NUL inside the text.
  EXPECT_EQ(xmlEscaped(std::string_view("x\x01y\0z\x1F", 6)), "x y z ");
  // UTF-8 sequences pass through whole.
  EXPECT_EQ(xmlEscaped("\xE2\x82\xAC\xF0\x9F\x98\x80"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(xmlEscaped(L"\u20AC<\U0001F600\x7F\x1B"), L"\u20AC&lt;\U0001F600\x7F ");
}

// What XML cannot carry never reaches the document: the writers' output always parses.
TEST(XmlEscaping, NoCharacterXmlCannotCarry) {
  EXPECT_EQ(xmlEscaped("x\xEF\xBF\xBEy\xEF\xBF\xBFz"), "x y z");  // U+FFFE, U+FFFF
  // The literals are split so that \xFF does not take in the b as another hex digit.
  EXPECT_EQ(xmlEscaped("a\xFF"
                       "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");  // not UTF-8
  EXPECT_EQ(xmlEscaped(L"x\uFFFEy\uFFFFz"), L"x y z");
  // Bad wide units become spaces, where bad UTF-8 bytes become U+FFFD.
  EXPECT_EQ(xmlEscaped(std::wstring{L'a', wchar_t(0xD800), L'b', wchar_t(0x110000)}), L"a b ");
  EXPECT_FALSE(pf::isXmlChar(0xFFFE));
  EXPECT_TRUE(pf::isXmlChar(0x10FFFF));
}

TEST(XmlEscaping, ApostropheOnlyWhenAsked) {
  EXPECT_EQ(xmlEscaped("it's"), "it&apos;s");
  EXPECT_EQ(xmlEscaped(L"it's"), L"it&apos;s");
  EXPECT_EQ(xmlEscaped("it's <", XmlApostrophe::kLiteral), "it's &lt;");
  std::wstring out = L"<a v=\"";
  pf::appendXmlEscaped(out, L"'&'", XmlApostrophe::kLiteral);
  EXPECT_EQ(out, L"<a v=\"'&amp;'");
  EXPECT_STREQ(pf::xmlMarkupEntity(U'\''), "&apos;");
  EXPECT_EQ(pf::xmlMarkupEntity(U'\'', XmlApostrophe::kLiteral), nullptr);
  EXPECT_EQ(pf::xmlMarkupEntity(U'\n'), nullptr);
}
