#include "mfc/StSetLocale.h"

#include <gtest/gtest.h>

#include <time.h>

#include "mfc/GetTickCount.h"

namespace {

using MacMFC::StSetLocale;

int Sign(int x) {
  return (x > 0) - (x < 0);
}

TEST(StSetLocale, DefaultCollation) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int exact;
    int noCase;
  };
  const Case cases[] = {
      {L"a", L"B", -1, -1},           // by collation, not by code point
      {L"abc", L"ABC", -1, 0},        // case counts only in the exact comparison
      {L"e\u0301", L"\u00e9", 0, 0},  // composition is ignored
      {L"\uFF21", L"A", 0, 0},        // so is width
      {L"a-b", L"ab", -1, -1},        // punctuation counts, before letters
      {L"", L"a", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(StSetLocale::CompareText(c.a, c.b)), c.exact) << "exact " << c.a << " " << c.b;
    EXPECT_EQ(Sign(StSetLocale::CompareTextNoCase(c.a, c.b)), c.noCase) << "no case " << c.a;
  }
  EXPECT_EQ(StSetLocale::CompareText(L"abcX", 3, L"abcY", 3), 0);
}

TEST(StSetLocale, ScopesNestAndUnknownLocalesUseTheDefault) {
  // Swedish sorts a-umlaut after z; the default collation does not.
  EXPECT_LT(StSetLocale::CompareText(L"\u00e4", L"z"), 0);
  {
    StSetLocale swedish(L"sv_SE");
    EXPECT_GT(StSetLocale::CompareText(L"\u00e4", L"z"), 0);
    EXPECT_GT(StSetLocale::CompareTextNoCase(L"\u00c4", L"z"), 0);
    {
      StSetLocale unknown(L"qq_nowhere");
      EXPECT_LT(StSetLocale::CompareText(L"\u00e4", L"z"), 0);
    }
    {
      StSetLocale none(L"");
      EXPECT_LT(StSetLocale::CompareText(L"\u00e4", L"z"), 0);
    }
    EXPECT_GT(StSetLocale::CompareText(L"\u00e4", L"z"), 0);
  }
  EXPECT_LT(StSetLocale::CompareText(L"\u00e4", L"z"), 0);
}

TEST(GetTickCount, SixtiethsOfASecondSinceStart) {
  const std::uint32_t first = GetTickCount();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 60 +
                                                   now.tv_nsec / (1000000000 / 60));
  EXPECT_LE(expected - first, 2u);  // the same clock, read a moment later
  EXPECT_GE(GetTickCount() - first, 0u);
}

}  // namespace
