#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// The action of a Tools-menu item that the engine registered.
class IUIServiceNotifyCallback : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult Notify() noexcept = 0;
};

}  // namespace HVServices
