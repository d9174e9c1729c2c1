#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/Types.h"

class OZRecord;

// What a reference-list cell shows: a text (with the ranges of search hits to mark) or
// the name of an image; an image cell with an empty name shows nothing.
struct OZListCell {
  enum class Kind { Text, Image };
  Kind kind = Kind::Text;
  std::wstring text;
  std::string image;
  std::vector<std::pair<std::size_t, std::size_t>> highlights;  // offset, length in text

  bool operator==(const OZListCell&) const = default;
};

// What a row's cells depend on besides its record.
struct OZListCellContext {
  bool firstAuthorsOnly = true;
  bool highlight = false;
  std::vector<std::wstring> terms;
  HVServices::FieldID highlightedField = 0;
  // The row is selected in the table that has the focus.
  bool selectedInFocus = false;
  // The records may not be changed here (read-only library, or the trash).
  bool readOnly = false;
  // The name of a reference type; empty when the engine knows none.
  std::function<std::wstring(HVServices::ReferenceTypeID)> typeName;
};

// The cells of the reference list: field values cut and marked for display, icons by
// name, fonts and tooltips. Only the row's record is read; nothing is written.
class OZRecordListCells {
 public:
  static constexpr std::size_t kDisplayLimit = 260;
  static constexpr int kAuthorJoinLimit = 260;
  static constexpr HVServices::FieldID kAnyFieldSearch = 0x5003;
  static constexpr HVServices::FieldID kAnyFieldSearch2 = 0x5007;

  static bool isAuthorField(HVServices::FieldID field);
  // Attachments, figure, read state and rating: image cells.
  static bool isImageField(HVServices::FieldID field);
  // A text longer than 260 UTF-16 units is cut after the character at unit 257, its
  // combining marks kept, and "..." appended.
  static std::wstring trim(const std::wstring& text);
  // Stars for a rating text: v / 20 rounded up, 0 outside 0 to 5.
  static int ratingLevel(const std::wstring& text);
  // Search hits are marked in text columns only: the searched field's, or every one for
  // an any-field search.
  static bool isHighlightedField(HVServices::FieldID field, HVServices::FieldID highlighted);
  // Every case-insensitive occurrence of every term.
  static std::vector<std::pair<std::size_t, std::size_t>> highlightRanges(
      const std::wstring& text, const std::vector<std::wstring>& terms);
  // A timestamp as a short local date; "Unknown" for 0.
  static std::wstring shortDate(std::int64_t seconds);
  static bool isRead(const OZRecord& record);
  // The rating image of a level: an unselected row shows filled stars only; the selected
  // row of the focused table all five, read-only ones where nothing may change.
  static std::string ratingImage(int level, bool selectedInFocus, bool readOnly);
  static OZListCell cell(const OZRecord& record, HVServices::FieldID field,
                         const OZListCellContext& context);
  // The read-state column's tooltip; empty for any other column or a read-only row.
  static std::wstring toolTip(const OZRecord& record, HVServices::FieldID field, bool readOnly);
};
