/*
 * Takes text through the conversions between wide, UTF-8, UTF-16 and code page 1252 strings and
 * compares the results with known bytes. Strict conversions return an optional, which the first
 * test unwraps for the next conversion, while the replacing ones write into a string the caller
 * owns. The other tests fix how single code page bytes map and when narrow text is read through
 * the code page at all.
 */
#include "pf/TextConversion.h"

#include <gtest/gtest.h>

#include "pf/String.h"

TEST(TextConversion, EveryPlaneRoundTrips) {
  // Mixes characters of one, two, three and four UTF-8 bytes. U+1F600 also needs a surrogate pair
  // in UTF-16, so a conversion that handles only 16-bit characters fails here.
  const std::wstring text = L"Caf\u00e9 \u2013 \u65e5\u672c \U0001F600 plain";
  const auto utf8 = pf::wideToUtf8(text);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(pf::utf8ToWide(*utf8), text);
  EXPECT_EQ(pf::utf16ToWide(*pf::wideToUtf16(text)), text);
  EXPECT_EQ(pf::utf16ToUtf8(*pf::utf8ToUtf16(*utf8)), utf8);
  // Starts with old content to show that this call overwrites its target, whereas
  // appendUtf8Replacing below keeps the "x".
  std::wstring reused = L"old text";
  pf::utf8ToWideReplacing(*utf8, reused);
  EXPECT_EQ(reused, text);
  std::string appended = "x";
  pf::appendUtf8Replacing(appended, L"\u00e9");
  EXPECT_EQ(appended, "x\xC3\xA9");
  pf::appendUtf8Replacing(appended, text);
  EXPECT_EQ(appended, "x\xC3\xA9" + *utf8);
  // What is no character becomes U+FFFD, as in the other conversions.
  const std::wstring broken = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000),
                               L'b'};
  appended.clear();
  pf::appendUtf8Replacing(appended, broken);
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(appended,
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(appended, pf::wideToUtf8Replacing(broken));
}

// The code page through its one table, the same that pf::String's Windows Latin 1 reads.
TEST(TextConversion, CodePage1252KeepsItsUndefinedBytesAsC1Controls) {
  const struct {
    unsigned char byte;
    char32_t c;
  } cases[] = {{0x41, U'A'},   {0x80, 0x20AC}, {0x81, 0x81}, {0x8D, 0x8D},
               {0x8F, 0x8F},   {0x90, 0x90},   {0x9D, 0x9D}, {0x9F, 0x0178},
               {0x8C, 0x0152}, {0xA0, 0xA0},   {0xE9, 0xE9}, {0xFF, 0xFF}};
  // Byte 0x80 must give U+20AC, while 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the code point of the
  // same number.
  for (const auto& c : cases) {
    EXPECT_EQ(pf::cp1252Character(c.byte), c.c) << std::hex << int(c.byte);
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(pf::String::fromBytes(byte, pf::String::Encoding::windowsLatin1())->wide(),
              std::wstring(1, static_cast<wchar_t>(c.c)))
        << std::hex << int(c.byte);
  }
  EXPECT_EQ(pf::cp1252ToUtf8("M\xFCller \x80\x81"), "M\xC3\xBCller \xE2\x82\xAC\xC2\x81");
}

TEST(TextConversion, NarrowTextIsUtf8WhenValidElseCodePage1252) {
  EXPECT_EQ(pf::utf8OrCp1252ToUtf8("M\xC3\xBCller"), "M\xC3\xBCller");
  EXPECT_EQ(pf::utf8OrCp1252ToUtf8("M\xFCller \x80"), "M\xC3\xBCller \xE2\x82\xAC");
  // The e and its combining accent stay two characters: valid UTF-8 comes back byte for byte,
  // without being composed.
  EXPECT_EQ(pf::utf8OrCp1252ToUtf8("Bibliothe\xCC\x80que"), "Bibliothe\xCC\x80que");
  // One bad byte sends the whole text through the code page.
  EXPECT_EQ(pf::utf8OrCp1252ToUtf8("\xC3\xA9\xFF"), "\xC3\x83\xC2\xA9\xC3\xBF");
  // The explicit length keeps the NUL inside the string; a plain literal would end at "a".
  EXPECT_EQ(pf::utf8OrCp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}
