#include "pf/Utf16.h"

#include <gtest/gtest.h>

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
    std::u16string out = u"x";
    pf::appendUtf16(out, c.c);
    EXPECT_EQ(out, u"x" + c.utf16) << std::hex << static_cast<std::uint32_t>(c.c);
  }
  std::u16string text = u"x";
  pf::appendUtf16(text, std::wstring{L'a', wchar_t(0x1F600), wchar_t(0xDC00), wchar_t(-1), L'b'});
  EXPECT_EQ(text, (std::u16string{u'x', u'a', 0xD83D, 0xDE00, 0xFFFD, 0xFFFD, u'b'}));
}
