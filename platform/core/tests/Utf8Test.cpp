/*
 * Checks the UTF-8 encoder, the validity test and the decoder behind the conversions to wide and
 * UTF-16 text. Each malformed input is given to the strict functions, which must refuse it, and to
 * the replacing ones, which must keep everything that can be read. The last test calls the decoder
 * directly at chosen offsets.
 */
#include "pf/Utf8.h"

#include <gtest/gtest.h>

#include <optional>

#include "pf/TextConversion.h"

TEST(Utf8, EncodesEachLengthAndReplacesWhatIsNoCharacter) {
  const struct {
    char32_t c;
    const char* utf8;
  } cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    pf::appendUtf8(out, c.c);
    EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << static_cast<std::uint32_t>(c.c);
  }
  // NUL is tested apart from the table, whose C strings end at the first zero byte.
  std::string nul;
  pf::appendUtf8(nul, 0);
  EXPECT_EQ(nul, std::string(1, '\0'));
}

// The one decoder under both rules: strict gives nothing for any flaw, replacing gives one
// U+FFFD per byte that is not part of a character and keeps the rest.
TEST(Utf8, DecoderEdgeCasesUnderBothRules) {
  const std::wstring R = L"\uFFFD";
  const struct {
    const char* what;
    // A std::string and not a C string, so that the cases with a NUL can give an explicit length.
    std::string bytes;
    std::wstring replaced;  // also the strict result when `valid`
    bool valid;
  } cases[] = {
      {"empty", "", L"", true},
      {"NUL is a character", std::string("a\0b", 3), std::wstring(L"a\0b", 3), true},
      {"U+007F", "\x7F", L"\x7F", true},
      {"U+0080", "\xC2\x80", L"\x80", true},
      {"U+07FF", "\xDF\xBF", L"\u07FF", true},
      {"U+0800", "\xE0\xA0\x80", L"\u0800", true},
      {"U+FFFD itself", "\xEF\xBF\xBD", L"\uFFFD", true},
      {"U+FFFF", "\xEF\xBF\xBF", L"\uFFFF", true},
      {"U+10000", "\xF0\x90\x80\x80", L"\U00010000", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", L"\U0010FFFF", true},
      {"overlong NUL", "\xC0\x80", R + R, false},
      {"overlong slash, two bytes", "\xC0\xAF", R + R, false},
      {"overlong U+007F", "\xC1\xBF", R + R, false},
      {"overlong, three bytes", "\xE0\x80\xAF", R + R + R, false},
      {"overlong U+07FF, three bytes", "\xE0\x9F\xBF", R + R + R, false},
      {"overlong, four bytes", "\xF0\x80\x80\xAF", R + R + R + R, false},
      {"overlong U+FFFF, four bytes", "\xF0\x8F\xBF\xBF", R + R + R + R, false},
      {"lead surrogate", "\xED\xA0\x80x", R + R + R + L"x", false},
      {"trail surrogate", "\xED\xBF\xBF", R + R + R, false},
      {"surrogate pair in six bytes", "\xED\xA0\xBD\xED\xB8\x80", R + R + R + R + R + R, false},
      {"U+110000", "\xF4\x90\x80\x80", R + R + R + R, false},
      {"F5 lead", "\xF5\x80\x80\x80", R + R + R + R, false},
      {"five-byte form", "\xF8\x88\x80\x80\x80", R + R + R + R + R, false},
      {"FF",
       "a\xFF"
       "b",
       L"a" + R + L"b", false},
      {"two-byte form cut at the end", "a\xC3", L"a" + R, false},
      {"three-byte form cut at the end", "a\xE2\x82", L"a" + R + R, false},
      {"four-byte form cut at the end", "\xF0\x9F\x98", R + R + R, false},
      {"two-byte form cut in the middle", "\xC3x", R + L"x", false},
      {"three-byte form cut in the middle", "\xE2\x82x", R + R + L"x", false},
      {"cut by another lead", "\xE2\x82\xC3\xA9", R + R + L"\u00E9", false},
      {"four-byte form cut by NUL", std::string("\xF0\x9F\x98\0", 4),
       R + R + R + std::wstring(1, L'\0'), false},
      {"stray continuation byte", "\x80", R, false},
      {"continuation after a whole character", "\xC3\xA9\xA9", L"\u00E9" + R, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pf::isValidUtf8(c.bytes), c.valid) << c.what;
    // The strict form returns no text at all after a flaw, not the part that came before it.
    EXPECT_EQ(pf::utf8ToWide(c.bytes), c.valid ? std::optional(c.replaced) : std::nullopt)
        << c.what;
    // An overlong form counts byte by byte: C0 AF gives two replacements and never a slash.
    EXPECT_EQ(pf::utf8ToWideReplacing(c.bytes), c.replaced) << c.what;
    // The UTF-16 forms read through the same decoder.
    EXPECT_EQ(pf::utf8ToUtf16(c.bytes).has_value(), c.valid) << c.what;
    // Goes through UTF-16 and back with the strict reader, so the replacing conversion must also
    // have produced well-formed pairs.
    EXPECT_EQ(pf::utf16ToWide(pf::utf8ToUtf16Replacing(c.bytes)), c.replaced) << c.what;
  }
}

TEST(Utf8, DecodesOneCharacterAtATime) {
  // The characters start at offsets 0, 1, 3 and 6, and the last two bytes are a three-byte form
  // cut short.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82";
  const struct {
    std::size_t at;
    char32_t c;
    std::size_t length;
    bool valid;
  } steps[] = {{0, U'a', 1, true},    {1, 0xE9, 2, true},     {3, 0x20AC, 3, true},
               {6, 0x1F600, 4, true}, {10, 0xFFFD, 1, false}, {11, 0xFFFD, 1, false},
               {7, 0xFFFD, 1, false}};
  for (const auto& s : steps) {
    const pf::DecodedCharacter d = pf::decodeUtf8(text, s.at);
    EXPECT_EQ(d.c, s.c) << s.at;
    // A flaw still has length 1, so a loop that advances by the length always makes progress.
    EXPECT_EQ(d.length, s.length) << s.at;
    EXPECT_EQ(d.valid, s.valid) << s.at;
  }
}
