// What the rating's row takes: a number of the stored scale or stars, each stored as the
// scale's number; other text is refused, and a rating kept from the store is left alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/RatingFieldText.h"

namespace {

using HVServices::Fields;

TEST(RatingFieldText, ANumberOfTheScaleOrStarsIsStoredAsTheScalesNumber) {
  struct Case {
    const wchar_t* typed;
    std::optional<std::wstring> stored;
  };
  const Case cases[] = {
      {L"", L""},
      {L"  ", L""},
      {L"0", L"0"},
      {L"60", L"60"},
      {L" 100 ", L"100"},
      {L"050", L"50"},
      {L"\u2605\u2605\u2605", L"60"},
      {L"*", L"20"},
      {L"*****", L"100"},
      {L"\u2605*", L"40"},
      {L"101", std::nullopt},
      {L"0100", std::nullopt},
      {L"-20", std::nullopt},
      {L"3.5", std::nullopt},
      {L"******", std::nullopt},
      {L"Australia", std::nullopt},
      {L"60 Australia", std::nullopt},
      {L"\u2605 3", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Refloom::StoredRatingText(c.typed), c.stored)
        << ::testing::PrintToString(std::wstring(c.typed));
}

TEST(RatingFieldText, ARecordTakesTheStoredFormAndKeepsARatingItCameWith) {
  OZRecord stored;
  stored.SetField(Fields::kRating, CStyledString(L"3.5"));
  OZRecord edited = stored;
  // Unchanged since it was read: left as it came, though no rating the row would take.
  EXPECT_TRUE(Refloom::NormalizeRatingField(edited, stored));
  EXPECT_EQ(edited.GetField(Fields::kRating).text, L"3.5");

  edited.SetField(Fields::kRating, CStyledString(L"\u2605\u2605"));
  EXPECT_TRUE(Refloom::NormalizeRatingField(edited, stored));
  EXPECT_EQ(edited.GetField(Fields::kRating).text, L"40");

  edited.SetField(Fields::kKeywords, CStyledString(L"lagoon"));
  edited.SetField(Fields::kRating, CStyledString(L"Australia"));
  EXPECT_FALSE(Refloom::NormalizeRatingField(edited, stored));
  EXPECT_EQ(edited.GetField(Fields::kRating).text, L"Australia");
  EXPECT_EQ(edited.GetField(Fields::kKeywords).text, L"lagoon");
}

}  // namespace
