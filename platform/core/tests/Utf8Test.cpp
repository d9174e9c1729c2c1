#include "pf/Utf8.h"

#include <gtest/gtest.h>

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
  std::string nul;
  pf::appendUtf8(nul, 0);
  EXPECT_EQ(nul, std::string(1, '\0'));
}
