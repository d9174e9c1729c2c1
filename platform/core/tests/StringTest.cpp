#include "pf/String.h"

#include <gtest/gtest.h>

using pf::String;
using Enc = pf::String::Encoding;

TEST(String, Utf8AndWideConversionsRefuseInvalidText) {
  EXPECT_FALSE(String::fromUtf8("ab\xC3"));
  EXPECT_FALSE(String::fromUtf8("\xED\xB0\x80"));
  EXPECT_FALSE(String::fromWide(std::wstring{L'a', wchar_t(0xD800)}));
  EXPECT_FALSE(String::fromWide(std::wstring{wchar_t(0x110000)}));

  auto s = String::fromUtf8("a\xF0\x9F\x98\x80\xC3\xA9");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length(), 4u);  // UTF-16 units: the emoji takes two
  EXPECT_EQ(s->characterCount(), 3u);
  EXPECT_EQ(s->wide(), L"a\U0001F600\u00E9");
  EXPECT_EQ(s->utf8(), "a\xF0\x9F\x98\x80\xC3\xA9");

  // A lone surrogate is a valid platform string but has no UTF-8 or wide form.
  const String lone = String::fromUtf16(u"x\xD800y", 3);
  EXPECT_FALSE(lone.isValidUtf16());
  EXPECT_FALSE(lone.utf8());
  EXPECT_FALSE(lone.wide());
  EXPECT_EQ(lone.displayUtf8(), "x\xEF\xBF\xBDy");

  // Everything is kept, a zero character included.
  auto withNul = String::fromWide(std::wstring(L"a\0b", 3));
  ASSERT_TRUE(withNul);
  EXPECT_EQ(withNul->length(), 3u);
}

TEST(String, BytesStopAtTheFirstUnrepresentableCharacterOrUseTheLossByte) {
  const String s = String::literal(
      "a\xE4\xB8\xAD"
      "b\xE2\x82\xAC");  // a 中 b €
  auto stop = s.bytes(Enc::windowsLatin1());
  EXPECT_FALSE(stop.complete);
  EXPECT_EQ(stop.bytes, "a");
  EXPECT_EQ(stop.unitsConverted, 1u);
  auto lossy = s.bytes(Enc::windowsLatin1(), '?');
  EXPECT_TRUE(lossy.complete);
  EXPECT_EQ(lossy.bytes, "a?b\x80");
  EXPECT_EQ(String::literal("\xF0\x9F\x98\x80").bytes(Enc::macRoman(), '?').bytes, "?");
  EXPECT_EQ(String::literal("\xC3\xA9").bytes(Enc::utf16LE()).bytes, std::string("\xE9\x00", 2));
  EXPECT_EQ(String::literal("\xF0\x9F\x98\x80").bytes(Enc::utf32LE()).bytes,
            std::string("\x00\xF6\x01\x00", 4));
}

TEST(String, DecodesNamedAndNumberedEncodings) {
  EXPECT_EQ(String::fromBytes("\x80", Enc::windowsLatin1())->wide(), L"\u20AC");
  EXPECT_EQ(String::fromBytes("\xDB", Enc::macRoman())->wide(), L"\u20AC");
  EXPECT_EQ(String::fromBytes("\x70", Enc::macSymbol())->wide(), L"\u03C0");
  EXPECT_FALSE(String::fromBytes("\x80", Enc::ascii()));
  EXPECT_FALSE(String::fromBytes("\xFF", Enc::macSymbol()));
  EXPECT_EQ(String::fromBytes("\xC6", Enc::windowsCodePage(1251))->wide(), L"\u0416");
  EXPECT_EQ(String::fromBytes(std::string("\x3D\xD8\x00\xDE", 4), Enc::utf16LE())->wide(),
            L"\U0001F600");
  EXPECT_FALSE(String::fromBytes("abc", Enc::utf16LE()));  // odd byte count

  EXPECT_EQ(Enc::windowsCodePage(65001), Enc::utf8());
  EXPECT_EQ(Enc::windowsCodePage(1252), Enc::windowsLatin1());
  EXPECT_FALSE(Enc::windowsCodePage(99999).isValid());
  EXPECT_FALSE(Enc::windowsCodePage(0).isValid());
  EXPECT_FALSE(String::fromBytes("x", Enc()));
}

TEST(String, FormatFillsDirectives) {
  const String pattern = String::literal("Please enter an integer between %d and %d.");
  EXPECT_EQ(String::format(pattern, 0, 1000).utf8(), "Please enter an integer between 0 and 1000.");
  EXPECT_EQ(String::format(String::literal("%@ %s %ls %ld%%"), String::literal("x"),
                           std::string("caf\xC3\xA9"), std::wstring(L"\u20AC"), -5L)
                .utf8(),
            "x caf\xC3\xA9 \xE2\x82\xAC -5%");
  EXPECT_EQ(String::format(String::literal("%2$d-%1$d"), 1, 2).utf8(), "2-1");
  // A missing argument prints nothing; an unknown directive stays as written.
  EXPECT_EQ(String::format(String::literal("[%d][%q]")).utf8(), "[][%q]");
}

TEST(String, ValueSemantics) {
  String a = String::literal("ab");
  const String b = a;
  a.append(String::literal("c"));
  EXPECT_EQ(b.utf8(), "ab");
  EXPECT_EQ((a + b).utf8(), "abcab");
  EXPECT_LT(b, a);
  EXPECT_EQ(a.substring(1, 5).utf8(), "bc");
  EXPECT_EQ(a.substring(9, 1).length(), 0u);
}
