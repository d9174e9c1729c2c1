#pragma once

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IGroupSet;
class IString;
class IStringList;

// The group sets of a library.
class IGroupSets : public Ovalith::IBase {
 public:
  // Deletes the set, not its groups.
  [[nodiscard]] virtual HVResult DeleteGroupSet(const char* setId) noexcept = 0;
  // Writes a set: its name (UTF-8) and its groups in order (ids of groups that
  // do not exist are left out). A null id makes a new set; its id comes back.
  [[nodiscard]] virtual HVResult WriteGroupSet(const char* setId, const char* name,
                                               IStringList* groupIds,
                                               IString** writtenId) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved6() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult OpenGroupSet(const char* setId, IGroupSet** set) noexcept = 0;
  // The sets' ids in order.
  [[nodiscard]] virtual HVResult GetGroupSetIds(IStringList** ids) noexcept = 0;
};

}  // namespace HVServices
