/*
 * Offers each word list in two states, the current one and the default, and takes changed lists
 * back for saving. Each getter fills the caller's pointer with a new list object, so editing it
 * has no effect on the stored words until it is passed to a save method.
 */
#pragma once

#include "Refloom/IWordListService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

// Extension 130: the formatter's case and sorting word lists (OZ::Store::WordListStore).
class CWordListService : public CEngineObject<Refloom::IWordListService> {
 public:
  HVServices::HVResult CreateWordList(HVServices::IWideStringList** list) noexcept override;
  HVServices::HVResult SaveCaseList(HVServices::IWideStringList* list) noexcept override;
  // Takes both stop lists in one call; neither pointer may be null.
  HVServices::HVResult SaveSortingStopLists(HVServices::IWideStringList* authors,
                                            HVServices::IWideStringList* titles) noexcept override;
  HVServices::HVResult GetAuthorStopList(HVServices::IWideStringList** list) noexcept override;
  HVServices::HVResult GetTitleStopList(HVServices::IWideStringList** list) noexcept override;
  HVServices::HVResult GetCaseList(HVServices::IWideStringList** list) noexcept override;
  HVServices::HVResult GetDefaultCaseList(HVServices::IWideStringList** list) noexcept override;
  HVServices::HVResult GetDefaultAuthorStopList(
      HVServices::IWideStringList** list) noexcept override;
  HVServices::HVResult GetDefaultTitleStopList(
      HVServices::IWideStringList** list) noexcept override;
};

}  // namespace ozcore
