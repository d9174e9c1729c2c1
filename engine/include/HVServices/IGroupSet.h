#pragma once

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IString;
class IStringList;

// A stored group set: a name and its groups' ids in order.
class IGroupSet : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult Reserved4() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult GetName(IString** name) noexcept = 0;  // UTF-8
  [[nodiscard]] virtual HVResult GetGroupIds(IStringList** ids) noexcept = 0;
};

}  // namespace HVServices
