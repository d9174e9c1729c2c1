/*
 * Works out what one cell of the reference list shows, from a record, a field id and the row's
 * context. cell is the entry point: image fields leave early with an image name, dates leave with
 * a finished text, and other fields get a text that is cut by trim and then searched for the terms
 * to mark. The functions keep no state between calls, so whatever differs from row to row has to
 * come in through the context.
 */
#include "app/references/Window/List/OZRecordListCells.h"

#include <ctime>

#include "HVServices/FieldIds.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZRatingImages.h"
#include "app/references/Window/List/OZListColumns.h"
#include "foundation/Common/TextRule.h"
#include "pf/String.h"
#include "pf/TextCase.h"

namespace {

// Also true for variation selectors (FE00 to FE0F) and the zero-width joiner (200D), which belong
// with the character before them just as the marks do.
bool isCombiningMark(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D;
}

// A character above FFFF takes a surrogate pair in UTF-16, so it counts as two units although it
// is one wchar_t here.
std::size_t utf16Units(wchar_t c) {
  return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
}

}  // namespace

bool OZRecordListCells::isAuthorField(HVServices::FieldID field) {
  using F = HVServices::Fields;
  return field == F::kAuthor || field == F::kSecondaryAuthor || field == F::kTertiaryAuthor ||
         field == F::kSubsidiaryAuthor || field == F::kTranslatedAuthor;
}

bool OZRecordListCells::isImageField(HVServices::FieldID field) {
  using F = HVServices::Fields;
  return field == F::kFileAttachments || field == F::kFigure || field == F::kRead ||
         field == F::kRating;
}

// Example: 300 plain letters are 300 units, over the limit of 260. The loop stops once unit
// reaches 258, so 258 letters stay and the dots follow. A text of exactly 260 units is returned
// whole.
std::wstring OZRecordListCells::trim(const std::wstring& text) {
  std::size_t units = 0;
  for (wchar_t c : text)
    units += utf16Units(c);
  if (units <= kDisplayLimit) return text;
  // Keep every character up to the one that holds unit 257, and its combining marks.
  std::size_t kept = 0, unit = 0;
  while (kept < text.size() && unit <= 257)
    unit += utf16Units(text[kept++]);
  while (kept < text.size() && isCombiningMark(text[kept]))
    ++kept;
  return text.substr(0, kept) + Common::wLocalString("...");
}

// Adding 19 before the division rounds up: 1 and 20 give 1 star, 21 gives 2 and 100 gives 5. A
// value of 101 gives 6, which is over the maximum and becomes 0, not 5.
int OZRecordListCells::ratingLevel(const std::wstring& text) {
  const std::int64_t v =
      OZRatingImages::parseValue(pf::String::fromWide(text).value_or(pf::String()));
  const std::int64_t level = v > 0 ? (v + 19) / 20 : 0;
  return level > OZRatingImages::kMaxStars ? 0 : static_cast<int>(level);
}

bool OZRecordListCells::isHighlightedField(HVServices::FieldID field,
                                           HVServices::FieldID highlighted) {
  // Tested before the any-field searches, which would otherwise mark image and spacer columns too.
  if (isImageField(field) || field == OZListColumns::kEmptyField) return false;
  return field == highlighted || highlighted == kAnyFieldSearch || highlighted == kAnyFieldSearch2;
}

// The ranges come term by term, not sorted by offset, and those of different terms may overlap.
// Hits of one term do not: "aa" in "aaaa" gives (0, 2) and (2, 2).
std::vector<std::pair<std::size_t, std::size_t>> OZRecordListCells::highlightRanges(
    const std::wstring& text, const std::vector<std::wstring>& terms) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  const std::wstring lower = pf::lowercased(text);
  for (const std::wstring& term : terms) {
    // An empty term would be found at the same offset again and again, and the inner loop would
    // not end.
    if (term.empty()) continue;
    const std::wstring needle = pf::lowercased(term);
    for (std::size_t at = lower.find(needle); at != std::wstring::npos;
         at = lower.find(needle, at + needle.size()))
      ranges.emplace_back(at, needle.size());
  }
  return ranges;
}

std::wstring OZRecordListCells::shortDate(std::int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[64];
  // A time that cannot be converted, or a date that does not fit the buffer, is shown as unknown
  // too.
  if (seconds == 0 || !localtime_r(&when, &local) ||
      std::strftime(text, sizeof text, "%x", &local) == 0)
    return Common::wLocalString("Unknown");
  return Common::WideText(text);
}

bool OZRecordListCells::isRead(const OZRecord& record) {
  return record.GetField(HVServices::Fields::kRead).text == L"1";
}

std::string OZRecordListCells::ratingImage(int level, bool selectedInFocus, bool readOnly) {
  static const char* const kReadOnly[] = {"",        "rated_1", "rated_2",
                                          "rated_3", "rated_4", "rated_5"};
  static const char* const kSelected[] = {"rated_0_selected", "rated_1_selected",
                                          "rated_2_selected", "rated_3_selected",
                                          "rated_4_selected", "rated_5_selected"};
  static const char* const kSelectedReadOnly[] = {"",
                                                  "rated_1_selected_ro",
                                                  "rated_2_selected_ro",
                                                  "rated_3_selected_ro",
                                                  "rated_4_selected_ro",
                                                  "rated_5"};
  // The level indexes the six-entry tables below, so one out of range is turned into 0 first.
  if (level < 0 || level > OZRatingImages::kMaxStars) level = 0;
  // An unselected row looks the same whether or not it can be changed; at level 0 its image name
  // is empty.
  if (!selectedInFocus) return kReadOnly[level];
  return readOnly ? kSelectedReadOnly[level] : kSelected[level];
}

OZListCell OZRecordListCells::cell(const OZRecord& record, HVServices::FieldID field,
                                   const OZListCellContext& context) {
  OZListCell cell;
  const std::wstring value = record.GetField(field).text;
  if (isImageField(field)) {
    cell.kind = OZListCell::Kind::Image;
    using F = HVServices::Fields;
    if (field == F::kFileAttachments) cell.image = value.empty() ? "" : "Attachments16";
    if (field == F::kFigure) cell.image = value.empty() ? "" : "check_mark_smaller";
    if (field == F::kRead) cell.image = isRead(record) ? "read" : "unread";
    if (field == F::kRating)
      cell.image = ratingImage(ratingLevel(value), context.selectedInFocus, context.readOnly);
    return cell;
  }
  std::wstring text;
  if (field == OZListColumns::kEmptyField) {
    // The spacer column shows nothing.
  } else if (isAuthorField(field)) {
    text = context.firstAuthorsOnly ? FirstAuthor(value) : MultipleAuthors(value, kAuthorJoinLimit);
  } else if (field == HVServices::Fields::kType) {
    HVServices::ReferenceTypeID type = record.GetReferenceType();
    // A record whose type is 0 shows the name of type 13.
    if (type == 0) type = 13;
    if (context.typeName) text = context.typeName(type);
  } else if (field == HVServices::Fields::kAdded || field == HVServices::Fields::kModified) {
    std::int64_t added = 0, modified = 0;
    record.GetTimestamps(added, modified);
    // Dates skip both the cut and the marking of search hits.
    cell.text = shortDate(field == HVServices::Fields::kAdded ? added : modified);
    return cell;
  } else {
    text = FirstParagraph(value);
  }
  // The cut comes before the search, so the ranges are offsets into the text the cell shows, and a
  // hit in the part cut off is not marked.
  cell.text = trim(text);
  if (context.highlight && isHighlightedField(field, context.highlightedField))
    cell.highlights = highlightRanges(cell.text, context.terms);
  return cell;
}

std::wstring OZRecordListCells::toolTip(const OZRecord& record, HVServices::FieldID field,
                                        bool readOnly) {
  if (field != HVServices::Fields::kRead || readOnly) return {};
  // The text names the change on offer, so it is the opposite of the record's present state.
  return Common::wLocalString(isRead(record) ? "Mark as Unread" : "Mark as Read");
}
