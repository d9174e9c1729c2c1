#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 136: tells the engine that output styles changed.
class INotifyChangedStylesService : public Ovalith::IBase {
 public:
  // Styles the engine keeps for formatting are read again at their next use.
  [[nodiscard]] virtual HVServices::HVResult StylesChanged() noexcept = 0;
};

}  // namespace Refloom
