/*
 * Checks that escaping turns markup, tabs and line ends into references and other control
 * characters into spaces, in narrow and wide text.
 */
#include "foundation/Common/XmlEscaping.h"

#include <gtest/gtest.h>

using Common::XmlApostrophe;
using Common::XmlEscaped;

TEST(XmlEscaping, MarkupWhitespaceAndControls) {
  EXPECT_EQ(XmlEscaped("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(XmlEscaped("1\t2\n3\r4"), "1&#x9;2&#xA;3&#xD;4");
  // The explicit length of 6 keeps the NUL from ending the text; each of the three controls
  // becomes one space.
  EXPECT_EQ(XmlEscaped(std::string_view("x\x01y\0z\x1F", 6)), "x y z ");
  // UTF-8 sequences pass through whole.
  EXPECT_EQ(XmlEscaped("\xE2\x82\xAC\xF0\x9F\x98\x80"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(XmlEscaped(L"\u20AC<\U0001F600\x7F\x1B"), L"\u20AC&lt;\U0001F600\x7F ");
}

TEST(XmlEscaping, ApostropheOnlyWhenAsked) {
  EXPECT_EQ(XmlEscaped("it's"), "it&apos;s");
  EXPECT_EQ(XmlEscaped(L"it's"), L"it&apos;s");
  EXPECT_EQ(XmlEscaped("it's <", XmlApostrophe::kLiteral), "it's &lt;");
  // Appending must keep what the string already holds.
  std::wstring out = L"<a v=\"";
  Common::AppendXmlEscaped(out, L"'&'", XmlApostrophe::kLiteral);
  EXPECT_EQ(out, L"<a v=\"'&amp;'");
}
