#include "foundation/Common/StringConversionHelpers.h"

#include <gtest/gtest.h>

#include "foundation/Common/OZCommon_NSMutableStringConversionHelpers.h"
#include "foundation/Common/OZCommon_NSStringConversionHelpers.h"
#include "foundation/Common/RtfUnicode.h"
#include "foundation/Common/ToAnsi.h"
#include "foundation/Common/ToUTF8.h"
#include "foundation/Common/UTF8ToWide.h"

using Helpers = OZCommon_NSStringConversionHelpers;

TEST(StringConversionHelpers, NonBmpCharactersStayOneCharacterEach) {
  const std::wstring text = L"a\U0001F600b\u20AC";
  const auto s = ToCFString(text);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length(), 5u);  // the emoji is two UTF-16 units
  EXPECT_EQ(Helpers::to_std_wstring(*s), text);
  EXPECT_EQ(Helpers::to_std_wstring(*s).size(), 4u);
  EXPECT_EQ(CFStringToWString(s), text);
  EXPECT_EQ(CFStringToUTF8(s),
            "a\xF0\x9F\x98\x80"
            "b\xE2\x82\xAC");
  EXPECT_EQ(ToCFString(text.c_str(), 2)->wide(), L"a\U0001F600");
  EXPECT_EQ(ToMutableCFString(text.c_str())->wide(), text);
  EXPECT_FALSE(ToCFString(std::wstring{L'a', wchar_t(0xD800)}));
  EXPECT_FALSE(ToCFString(static_cast<const wchar_t*>(nullptr)));
}

TEST(StringConversionHelpers, ZeroCharacters) {
  const std::wstring withNul(L"ab\0cd", 5);
  EXPECT_EQ(Helpers::stringWith_std_wstring(withNul)->length(), 5u);
  EXPECT_EQ(Helpers::stringWithUTF32String(withNul.c_str())->length(), 2u);
  EXPECT_EQ(Helpers::stringWithUTF32String_length(withNul.c_str(), 4)->length(), 4u);
  EXPECT_EQ(OZCommon_NSMutableStringConversionHelpers::stringWith_std_wstring(withNul)->length(),
            5u);
}

TEST(StringConversionHelpers, InvalidInputGivesNoStringOrEmptyText) {
  EXPECT_FALSE(UTF8ToCFString("a\xFF"));
  EXPECT_FALSE(UTF8ToCFString(static_cast<const char*>(nullptr)));
  EXPECT_EQ(UTF8ToCFString(std::string("caf\xC3\xA9"))->wide(), L"caf\u00E9");
  EXPECT_FALSE(Helpers::stringWith_utf8_std_string("\xC3"));
  EXPECT_EQ(MacRomanToCFString("\x8E")->wide(), L"\u00E9");
  EXPECT_FALSE(ASCIIToCFString("\x8E"));
  EXPECT_EQ(ASCIIToCFString(std::string("ok"))->wide(), L"ok");

  const char16_t lone[] = {u'x', 0xDC00};
  EXPECT_EQ(ToWString(lone, 2), L"");
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(ToWString(pair, 2), L"\U0001F600");
  const pf::String broken = Helpers::stringWithUTF16String_length(lone, 2);
  EXPECT_EQ(broken.length(), 2u);
  EXPECT_EQ(Helpers::to_utf8_std_string(broken), "");
  EXPECT_EQ(CFStringToWString(std::nullopt), L"");
  EXPECT_EQ(CFStringToUTF8(std::nullopt), "");
}

TEST(StringConversionHelpers, ConverterClasses) {
  EXPECT_EQ(Common::UTF8ToWide("caf\xC3\xA9").wide(), L"caf\u00E9");
  EXPECT_EQ(Common::UTF8ToWide("bad\xC3").wide(), L"");
  EXPECT_EQ(Common::ToUTF8(L"\u20AC").narrow(), "\xE2\x82\xAC");
  const std::string narrow = Common::ToUTF8(L"x");
  EXPECT_EQ(narrow, "x");
}

// Code page 1252: its own bytes for the euro sign and the quotes, Latin 1 as it is, and "?"
// for a character it lacks, the rest of the text kept.
TEST(StringConversionHelpers, ToAnsiReplacesWhatTheCodePageLacks) {
  const struct {
    const wchar_t* wide;
    std::string narrow;
  } cases[] = {
      {L"plain", "plain"},
      {L"caf\u00E9 \u00A0\u00FF", "caf\xE9 \xA0\xFF"},
      {L"\u20AC \u201Cq\u201D \u2014", "\x80 \x93q\x94 \x97"},
      {L"\u0141\u00F3d\u017A",
       "?\xF3"
       "d?"},
      {L"\u4E2D\u6587 and more", "?? and more"},
      {L"\U0001F600!", "?!"},
      {L"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Common::ToAnsi(c.wide).narrow(), c.narrow) << Common::ToUTF8(c.wide).narrow();
}

// RTF's "\uN" takes a signed 16-bit unit, so the upper half is written negative and a
// character past U+FFFF as its surrogates; what is no character becomes U+FFFD.
TEST(StringConversionHelpers, RtfUnicodeWritesSignedUnitsEachWithItsFallback) {
  const struct {
    char32_t c;
    const char* rtf;
  } cases[] = {
      {U'\u00E9', "\\u233\\'3f"},
      {U'\u7FFF', "\\u32767\\'3f"},
      {U'\u8000', "\\u-32768\\'3f"},
      {U'\uFFFD', "\\u-3\\'3f"},
      {U'\U0001F600', "\\u-10179\\'3f\\u-8704\\'3f"},
      {char32_t{0xD800}, "\\u-3\\'3f"},
      {char32_t{0x110000}, "\\u-3\\'3f"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    Common::AppendRtfUnicode(out, c.c);
    EXPECT_EQ(out, std::string("x") + c.rtf) << static_cast<unsigned long>(c.c);
  }
}
