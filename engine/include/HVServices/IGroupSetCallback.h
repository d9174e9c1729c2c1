#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IUIDatabase;

// Commands of a group set that the engine supplies itself. The command index
// is 0 Transfer to Desktop, 1 Transfer to Web.
class IGroupSetCallback : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult DoCommand(std::int32_t index, const char* groupId,
                                           IUIDatabase* ui) noexcept = 0;
  virtual bool IsCommandEnabled(std::int32_t index, const char* groupId,
                                IUIDatabase* ui) noexcept = 0;
};

}  // namespace HVServices
