/*
 * Compares pairs of strings through collators that differ in one option or in locale, expecting
 * -1, 0 or 1 as the order.
 */
#include "pf/Collation.h"

#include <gtest/gtest.h>

namespace {

int order(const pf::CollationOptions& options, std::wstring_view a, std::wstring_view b) {
  const std::unique_ptr<icu::Collator> c = pf::makeCollator("", options);
  // 99 for a missing collator and 98 for a failed comparison lie outside the real results, so
  // neither can satisfy an expectation.
  if (!c) return 99;
  return pf::collate(*c, a, b).value_or(98);
}

}  // namespace

TEST(Collation, EachOptionTakesEffect) {
  pf::CollationOptions plain;
  pf::CollationOptions secondary;
  secondary.strength = icu::Collator::SECONDARY;
  // Starts from secondary strength, which ignores case, so the case level alone accounts for the
  // difference.
  pf::CollationOptions withCase = secondary;
  withCase.caseLevel = true;
  pf::CollationOptions numeric;
  numeric.numeric = true;
  pf::CollationOptions punctuation;
  punctuation.punctuationCounts = true;
  pf::CollationOptions primary;
  primary.strength = icu::Collator::PRIMARY;

  EXPECT_EQ(order(plain, L"abc", L"ABC"), -1);
  EXPECT_EQ(order(secondary, L"abc", L"ABC"), 0);
  EXPECT_EQ(order(withCase, L"abc", L"ABC"), -1);
  // An accent is a secondary difference: it counts here and disappears at primary strength.
  EXPECT_EQ(order(secondary, L"e", L"\u00E9"), -1);
  EXPECT_EQ(order(primary, L"e", L"\u00E9"), 0);
  // Digit by digit, 1 sorts before 9; as numbers, 10 follows 9.
  EXPECT_EQ(order(plain, L"item 10", L"item 9"), -1);
  EXPECT_EQ(order(numeric, L"item 10", L"item 9"), 1);
  EXPECT_EQ(order(punctuation, L"a-b", L"ab"), -1);
  // Composed and decomposed forms are one text.
  pf::CollationOptions normalized;
  normalized.normalized = true;
  EXPECT_EQ(order(normalized, L"\u00E9", L"e\u0301"), 0);
  // Values that are no character sort as U+FFFD rather than failing.
  EXPECT_EQ(order(plain, std::wstring{wchar_t(0xD800)}, L"\uFFFD"), 0);
}

TEST(Collation, LocalesAndTheRoot) {
  pf::CollationOptions options;
  EXPECT_TRUE(pf::makeCollator("", options));
  const auto swedish = pf::makeCollator("sv", options);
  const auto german = pf::makeCollator(icu::Locale("de"), options);
  // Stops the test before the collators are dereferenced below.
  ASSERT_TRUE(swedish && german);
  // "ä" sorts after "z" in Swedish and with "a" in German.
  EXPECT_EQ(pf::collate(*swedish, L"\u00E4", L"z"), 1);
  EXPECT_EQ(pf::collate(*german, L"\u00E4", L"z"), -1);
}
