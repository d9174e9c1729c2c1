#pragma once

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IGroups;
}

namespace Refloom {

// Extension 116: a group's record stamp says whether any record of its
// library was created, changed, deleted, trashed or restored since the group
// was last computed, so a derived group can skip a search that would find
// what it holds. A new group's stamp is never current.
class IGroupRecordStamps : public Ovalith::IBase {
 public:
  // kErrNoProperty for a group the store does not have.
  [[nodiscard]] virtual HVServices::HVResult IsStampCurrent(HVServices::IGroups* groups,
                                                            const char* groupId,
                                                            bool* current) noexcept = 0;
  // The group is computed as of the library's records now.
  [[nodiscard]] virtual HVServices::HVResult UpdateStamp(HVServices::IGroups* groups,
                                                         const char* groupId) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult InvalidateStamp(HVServices::IGroups* groups,
                                                             const char* groupId) noexcept = 0;
};

}  // namespace Refloom
