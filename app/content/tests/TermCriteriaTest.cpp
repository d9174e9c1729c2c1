// How an entry of a field becomes a term, and the orders of terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/content/SubjectBib/TermCriteria.h"

namespace {

// Each row puts the same entry into both texts, and Normalize rewrites them in place. Leading
// spaces and punctuation such as "--" and "(" go while a closing ")" stays, so "   (1999)   "
// becomes "1999)". The sort key is the display text in upper case, accented letters included.
TEST(TermCriteria, NormalizeTable) {
  struct Case {
    const wchar_t* entry;
    const wchar_t* display;
    const wchar_t* sortKey;
  };
  // An entry made only of digits gets a sort key padded with leading zeros to a common width,
  // while one already longer keeps its digits unchanged. "42nd Street" is not a pure number, so it
  // is not padded.
  const Case cases[] = {
      {L"--alpha", L"alpha", L"ALPHA"},
      {L"alpha", L"alpha", L"ALPHA"},
      {L"   (1999)   ", L"1999)", L"1999)"},
      {L"42", L"42", L"00000000000000000042"},
      {L"7", L"7", L"00000000000000000007"},
      {L"100", L"100", L"00000000000000000100"},
      {L"123456789012345678901234", L"123456789012345678901234", L"123456789012345678901234"},
      {L"42nd Street", L"42nd Street", L"42ND STREET"},
      {L"sand\r\ndune", L"sand\ndune", L"SAND\nDUNE"},
      {L"two  words", L"two words", L"TWO WORDS"},
      {L"\u00e9cole", L"\u00e9cole", L"\u00c9COLE"},
      {L"\u00bfQu\u00e9?", L"\u00bfQu\u00e9?", L"\u00bfQU\u00c9?"},
      {L"  ...  ", L"", L""},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    termCriteria t;
    t.displayText = t.sortKey = c.entry;
    t.Normalize();
    EXPECT_EQ(t.displayText, c.display) << std::wstring(c.entry).size();
    EXPECT_EQ(t.sortKey, c.sortKey) << std::wstring(c.entry).size();
  }
}

TEST(TermCriteria, LineBreaksBecomeSemicolonsAndNumbersOrderByValue) {
  std::wstring text = L"sand\ndune\rbeach";
  termCriteria::RemoveInternalLineBreaks(text);
  EXPECT_EQ(text, L"sand; dune; beach");

  // The same key is repeated on purpose: the record orders below pass only if duplicates count.
  auto term = [](const wchar_t* entry, int records) {
    termCriteria t;
    t.displayText = t.sortKey = entry;
    t.Normalize();
    t.recordKeys.assign(static_cast<std::size_t>(records), "1:1");
    return t;
  };
  // As plain text "100" would come before "42" and "42" before "7", so the term orders below hold
  // only through the padded keys. The record counts 3, 1 and 2 follow a different order from the
  // values.
  const termCriteria seven = term(L"7", 3), fortyTwo = term(L"42", 1), hundred = term(L"100", 2);
  EXPECT_TRUE(lessTermP(&seven, &fortyTwo));
  EXPECT_TRUE(lessTermP(&fortyTwo, &hundred));
  EXPECT_TRUE(greaterTermP(&hundred, &seven));
  EXPECT_TRUE(lessRecsP(&fortyTwo, &hundred));
  EXPECT_TRUE(greaterRecsP(&seven, &hundred));
  // A key that starts the other comes first.
  const termCriteria sand = term(L"sand", 1), sandbar = term(L"sandbar", 1);
  EXPECT_TRUE(sand < sandbar);
  EXPECT_TRUE(sand != sandbar);
  // Equality ignores both letter case and the number of records.
  EXPECT_FALSE(sand != term(L"SAND", 2));
}

}  // namespace
