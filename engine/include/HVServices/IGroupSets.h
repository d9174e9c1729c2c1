#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IGroupSet;
class IStringList;

// The group sets of a library (a read view; sets are written elsewhere).
class IGroupSets : public Ovalith::IBase {
 public:
  // Deletes the set, not its groups.
  [[nodiscard]] virtual HVResult DeleteGroupSet(const char* setId) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved5() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult Reserved6() noexcept { return 23004; }
  [[nodiscard]] virtual HVResult OpenGroupSet(const char* setId, IGroupSet** set) noexcept = 0;
  // The sets' ids in order.
  [[nodiscard]] virtual HVResult GetGroupSetIds(IStringList** ids) noexcept = 0;
};

}  // namespace HVServices
