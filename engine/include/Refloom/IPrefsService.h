/*
 * Carries the duplicate-search settings across an interface in one FindDuplicatesSpec that the
 * caller supplies: two calls take it writable, the third const.
 */
#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"
#include "Refloom/FindDuplicatesSpec.h"

namespace Refloom {

// Extension 114, served by the application: the duplicate settings.
class IPrefsService : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult raw_GetDefaultFindDuplicates(
      FindDuplicatesSpec* spec) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult raw_GetFindDuplicates(
      FindDuplicatesSpec* spec) noexcept = 0;
  // An implementation must report failure through the result, since an exception leaving a
  // noexcept method ends the program.
  [[nodiscard]] virtual HVServices::HVResult raw_SetFindDuplicates(
      const FindDuplicatesSpec* spec) noexcept = 0;
};

}  // namespace Refloom
