#pragma once

#include <string>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IPrefsService.h"

namespace Refloom {

// The application's duplicate settings, served to the engine as extension 114 and
// kept in the standard user defaults:
//   "duplicatesExactIgnore"     number: 1 for the second match choice, else 0
//   "duplicatesSelectedFields"  one "1"/"0" per field of "Find Duplicates Fields"
class IPrefsServiceImp : public Ovalith::CBaseObject<IPrefsService> {
 public:
  // A new object with a count of 0; null when memory runs out.
  static IPrefsServiceImp* CreateInstance() noexcept;

  // Match flag true; fields author, year, title and reference type.
  HVServices::HVResult raw_GetDefaultFindDuplicates(FindDuplicatesSpec* spec) noexcept override;
  // The stored settings, or the defaults when either key is missing.
  HVServices::HVResult raw_GetFindDuplicates(FindDuplicatesSpec* spec) noexcept override;
  HVServices::HVResult raw_SetFindDuplicates(const FindDuplicatesSpec* spec) noexcept override;

 protected:
  IPrefsServiceImp() = default;
};

// One "1"/"0" per field of the engine's "Find Duplicates Fields", in its order: "1"
// when the field is among the settings' selected ids. Engine failures throw their code
// (short) after reporting it.
std::vector<std::string> GetCheckBoxValues(const FindDuplicatesSpec& spec);
// The settings' selected fields from such an array, walked in step with the engine's list (the
// match flag is left alone). At most FindDuplicatesSpec::kMaxFields are taken.
void SetCheckBoxValues(const std::vector<std::string>& values, FindDuplicatesSpec& spec);

}  // namespace Refloom
