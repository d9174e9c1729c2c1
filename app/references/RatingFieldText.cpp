/*
 * Turns a typed rating into the number text that is stored. StoredRatingText reads stars or
 * digits, and NormalizeRatingField applies it to a record only when the rating differs from the
 * stored one.
 */
#include "app/references/RatingFieldText.h"

#include <cwctype>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"

namespace Refloom {

namespace {

constexpr wchar_t kBlackStar = L'\u2605';
constexpr int kMostStars = 5;
constexpr int kPerStar = 20;
constexpr int kHighestRating = kMostStars * kPerStar;

std::wstring ratingTrimmed(const std::wstring& text) {
  std::size_t from = 0, to = text.size();
  while (from < to && std::iswspace(static_cast<wint_t>(text[from])))
    ++from;
  while (to > from && std::iswspace(static_cast<wint_t>(text[to - 1])))
    --to;
  return text.substr(from, to - from);
}

}  // namespace

std::optional<std::wstring> StoredRatingText(const std::wstring& typed) {
  const std::wstring text = ratingTrimmed(typed);
  if (text.empty()) return std::wstring();
  // Both readings are tested in one pass; a mix such as "3*" fails both and is refused.
  bool digits = true, stars = true;
  for (wchar_t c : text) {
    digits = digits && c >= L'0' && c <= L'9';
    stars = stars && (c == kBlackStar || c == L'*');
  }
  // Three stars give 3 * 20 = "60"; six stars fall through and are refused as not being digits.
  if (stars && text.size() <= static_cast<std::size_t>(kMostStars))
    return std::to_wstring(static_cast<int>(text.size()) * kPerStar);
  // At most three digits: a longer number is past the scale whatever its leading zeros.
  if (!digits || text.size() > 3) return std::nullopt;
  // With one to three digits std::stoi cannot throw. "007" becomes "7", and "101" is above the
  // scale.
  const int value = std::stoi(text);
  if (value > kHighestRating) return std::nullopt;
  return std::to_wstring(value);
}

bool NormalizeRatingField(OZRecord& record, const OZRecord& stored) {
  const CStyledString rating = record.GetField(HVServices::Fields::kRating);
  // An unchanged rating passes before it is parsed, so an odd imported text does not block the
  // record.
  if (rating.text == stored.GetField(HVServices::Fields::kRating).text) return true;
  const std::optional<std::wstring> value = StoredRatingText(rating.text);
  if (!value) return false;
  if (*value != rating.text)
    record.SetField(HVServices::Fields::kRating, CStyledString(value->c_str()));
  return true;
}

}  // namespace Refloom
