#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideStringList;
}

namespace Refloom {

// Extension 130: the word lists of the formatter. The case list holds words whose letter
// case a change of case keeps as listed; the two stop lists hold words that sorting skips
// at the start of an author's name and of a title. Each list has the user's current form,
// kept across runs, and the factory form. A list answered is the caller's (one reference).
class IWordListService : public Ovalith::IBase {
 public:
  // A new empty list to fill and save.
  [[nodiscard]] virtual HVServices::HVResult CreateWordList(
      HVServices::IWideStringList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult SaveCaseList(
      HVServices::IWideStringList* list) noexcept = 0;
  // Both stop lists in one change.
  [[nodiscard]] virtual HVServices::HVResult SaveSortingStopLists(
      HVServices::IWideStringList* authors, HVServices::IWideStringList* titles) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetAuthorStopList(
      HVServices::IWideStringList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTitleStopList(
      HVServices::IWideStringList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetCaseList(
      HVServices::IWideStringList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetDefaultCaseList(
      HVServices::IWideStringList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetDefaultAuthorStopList(
      HVServices::IWideStringList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetDefaultTitleStopList(
      HVServices::IWideStringList** list) noexcept = 0;
};

}  // namespace Refloom
