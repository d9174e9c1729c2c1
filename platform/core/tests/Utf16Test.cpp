/*
 * Checks UTF-16 encoding and decoding, above all the handling of surrogates. The tables give each
 * input the result of the replacing functions and say whether the strict ones accept it, so both
 * rules are tested on the same data. The last test covers the helpers that work at one index of a
 * string.
 */
#include "pf/Utf16.h"

#include <gtest/gtest.h>

#include "pf/TextConversion.h"

TEST(Utf16, EncodesPairsAndReplacesWhatIsNoCharacter) {
  const struct {
    char32_t c;
    std::u16string utf16;
  } cases[] = {
      {U'A', u"A"},
      {0xFFFF, u"\uFFFF"},
      {0x10000, {0xD800, 0xDC00}},
      {0x10FFFF, {0xDBFF, 0xDFFF}},
      {0xD800, u"\uFFFD"},
      {0xDFFF, u"\uFFFD"},
      {0x110000, u"\uFFFD"},
  };
  for (const auto& c : cases) {
    // The leading x shows that the function appends and does not overwrite.
    std::u16string out = u"x";
    pf::appendUtf16(out, c.c);
    EXPECT_EQ(out, u"x" + c.utf16) << std::hex << static_cast<std::uint32_t>(c.c);
  }
  std::u16string text = u"x";
  pf::appendUtf16(text, std::wstring{L'a', wchar_t(0x1F600), wchar_t(0xDC00), wchar_t(-1), L'b'});
  // U+1F600 becomes the pair D83D DE00; the lone surrogate and the value -1 each become a single
  // U+FFFD.
  EXPECT_EQ(text, (std::u16string{u'x', u'a', 0xD83D, 0xDE00, 0xFFFD, 0xFFFD, u'b'}));
}

// Unpaired surrogates under both rules, and the wide values that are no character.
TEST(Utf16, UnpairedSurrogatesAndWideValuesUnderBothRules) {
  const std::wstring R = L"\uFFFD";
  const struct {
    const char* what;
    std::u16string units;
    // Also the expected result of the strict conversion when `valid` is true.
    std::wstring replaced;
    bool valid;
  } cases[] = {
      {"pair", {u'a', 0xD83D, 0xDE00}, L"a\U0001F600", true},
      {"highest pair", {0xDBFF, 0xDFFF}, L"\U0010FFFF", true},
      {"NUL", std::u16string(1, u'\0'), std::wstring(1, L'\0'), true},
      {"lead at the end", {u'a', 0xD800}, L"a" + R, false},
      {"lead before a non-trail", {0xD800, u'b'}, R + L"b", false},
      {"two leads then a trail", {0xD800, 0xD83D, 0xDE00}, R + L"\U0001F600", false},
      {"lone trail", {0xDC00, u'x'}, R + L"x", false},
      {"pair reversed", {0xDE00, 0xD83D}, R + R, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pf::utf16ToWide(c.units), c.valid ? std::optional(c.replaced) : std::nullopt)
        << c.what;
    EXPECT_EQ(pf::utf16ToWideReplacing(c.units), c.replaced) << c.what;
    EXPECT_EQ(pf::utf16ToUtf8(c.units).has_value(), c.valid) << c.what;
    // The replaced text goes back through the strict UTF-8 reader, which proves that the replacing
    // conversion produces valid UTF-8.
    EXPECT_EQ(pf::utf8ToWide(pf::utf16ToUtf8Replacing(c.units)), c.replaced) << c.what;
  }
  // The two ends of the surrogate range, the first value past U+10FFFF, and -1, which checks that
  // a signed wchar_t is not taken for a small number.
  for (const wchar_t bad : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(-1)}) {
    const std::wstring text{L'a', bad};
    EXPECT_FALSE(pf::wideToUtf8(text)) << static_cast<std::uint32_t>(bad);
    EXPECT_FALSE(pf::wideToUtf16(text)) << static_cast<std::uint32_t>(bad);
    EXPECT_EQ(pf::wideToUtf8Replacing(text), "a\xEF\xBF\xBD");
    EXPECT_EQ(pf::wideToUtf16Replacing(text), u"a\uFFFD");
  }
  EXPECT_EQ(pf::wideToUtf8(L"\U0010FFFF\u0800\x7F"), "\xF4\x8F\xBF\xBF\xE0\xA0\x80\x7F");
  EXPECT_EQ(pf::wideToUtf16(L"\U0010FFFF"), (std::u16string{0xDBFF, 0xDFFF}));
}

TEST(Utf16, NoRangeEndsInsideAPair) {
  const std::u16string text{u'a', 0xD83D, 0xDE00, 0xDC00, 0xD800};
  // Index i is the boundary before unit i, and only 2 lies between a lead and its trail. Entries 5
  // and 6 are the end of the text and one past it, where the function must answer false without
  // reading a unit.
  const bool splits[] = {false, false, true, false, false, false, false};
  for (std::size_t i = 0; i < std::size(splits); ++i)
    EXPECT_EQ(pf::splitsSurrogatePair(text, i), splits[i]) << i;
  // Two units were used, so a caller moving on by the length lands after the pair.
  EXPECT_EQ(pf::decodeUtf16(text, 1).length, 2u);
  EXPECT_FALSE(pf::decodeUtf16(text, 2).valid);  // a trail on its own
  EXPECT_FALSE(pf::decodeUtf16(text, 4).valid);  // a lead at the end
}
