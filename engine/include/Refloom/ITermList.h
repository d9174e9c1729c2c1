#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IProgress;
class IRecordList;
class IWideString;
}  // namespace HVServices

namespace Refloom {

// One term list of a library. Rows follow the list's entry order (terms
// ignoring case and accents); a journal list's entry is a full name with three
// abbreviations (columns 0-3). Texts are wide; a call answers 0 for success.
class ITermList : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult GetName(HVServices::IWideString** name) noexcept = 0;
  // kErrTermExists when another list has the name.
  [[nodiscard]] virtual HVServices::HVResult SetName(const wchar_t* name) noexcept = 0;
  virtual bool IsJournalList() noexcept = 0;
  // Names lists, and lists linked to a names field, take whole lines as terms.
  virtual bool IsAuthorList() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetCustomDelimiters(
      HVServices::IWideString** delimiters) noexcept = 0;
  // Empty for none.
  [[nodiscard]] virtual HVServices::HVResult SetCustomDelimiters(
      const wchar_t* delimiters) noexcept = 0;
  // 0x01 comma, 0x02 semicolon, 0x04 slash, 0x08 backslash, 0x10 hyphen, 0x20 period.
  virtual std::int16_t GetDelimiterBits() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult SetDelimiterBits(std::int32_t bits) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved12() noexcept {
    return HVServices::kErrNotImplemented;
  }
  virtual std::int64_t GetTermCount() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTerm(std::int64_t row,
                                                     HVServices::IWideString** term) noexcept = 0;
  // Column 0 the full name, 1-3 the abbreviations.
  [[nodiscard]] virtual HVServices::HVResult GetJournalTerm(
      std::int64_t row, std::int32_t column, HVServices::IWideString** term) noexcept = 0;
  virtual bool CanAddTerm(const wchar_t* term) noexcept = 0;
  virtual bool CanAddJournal(const wchar_t* full, const wchar_t* abbreviation1,
                             const wchar_t* abbreviation2,
                             const wchar_t* abbreviation3) noexcept = 0;
  virtual bool CanReplaceJournal(const wchar_t* full, const wchar_t* abbreviation1,
                                 const wchar_t* abbreviation2,
                                 const wchar_t* abbreviation3) noexcept = 0;
  // kErrTermExists when the list holds the term (row: its row); kErrNullParameter for no term.
  [[nodiscard]] virtual HVServices::HVResult AddTerm(const wchar_t* term,
                                                     std::int64_t* row) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult AddJournal(const wchar_t* full,
                                                        const wchar_t* abbreviation1,
                                                        const wchar_t* abbreviation2,
                                                        const wchar_t* abbreviation3,
                                                        std::int64_t* row) noexcept = 0;
  // Non-zero (kErrNoProperty) when no entry has exactly these texts: nothing is removed.
  [[nodiscard]] virtual HVServices::HVResult DeleteTerm(const wchar_t* term) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult DeleteJournal(
      const wchar_t* full, const wchar_t* abbreviation1, const wchar_t* abbreviation2,
      const wchar_t* abbreviation3) noexcept = 0;
  // Rows ascending, as the list stood before the call.
  [[nodiscard]] virtual HVServices::HVResult DeleteTerms(std::uint64_t count,
                                                         const std::uint64_t* rows) noexcept = 0;
  // The first row whose term begins with the typed text ignoring case and
  // accents (a journal's abbreviations count when no full name does); with
  // `row` at 0 or above, the first such row after it when there is one. `row`
  // is -1 when no term begins so. `startsWith` and `exact` (equal ignoring
  // case) describe the row found; each out-parameter may be null but `row`.
  [[nodiscard]] virtual HVServices::HVResult FindTerm(const wchar_t* typed, std::int64_t* row,
                                                      HVServices::IWideString** term,
                                                      bool* startsWith, bool* exact) noexcept = 0;
  // One entry a line (journals "full:abbr1:abbr2:abbr3"); added counts new entries.
  [[nodiscard]] virtual HVServices::HVResult ImportTerms(
      const wchar_t* path, std::int64_t* added, HVServices::IProgress* progress) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult ExportTerms(
      const wchar_t* path, HVServices::IProgress* progress) noexcept = 0;
  // The terms of the fields of a list's records that the list lacks; a journal
  // list reads the fields by position: full name, then abbreviations 1-3, where
  // id 0 stands for a part without a field.
  [[nodiscard]] virtual HVServices::HVResult AddTermsFromRecords(
      HVServices::IRecordList* records, std::int16_t fieldCount, const std::int32_t* fieldIds,
      std::int64_t* added, HVServices::IProgress* progress) noexcept = 0;
  // A field serves one list: linking it here unlinks it from any other.
  [[nodiscard]] virtual HVServices::HVResult LinkField(std::int32_t field) noexcept = 0;
  // `fields` has room for ITermLists::GetMaxLinkedFields ids.
  [[nodiscard]] virtual HVServices::HVResult GetLinkedFields(std::int16_t* count,
                                                             std::int32_t* fields) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved30() noexcept {
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved31() noexcept {
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved32() noexcept {
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved33() noexcept {
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult Reserved34() noexcept {
    return HVServices::kErrNotImplemented;
  }
  // Whether the list serves a reference type: the type shows one of its fields.
  virtual bool IsLinkedForType(std::int32_t referenceType) noexcept = 0;
};

}  // namespace Refloom
