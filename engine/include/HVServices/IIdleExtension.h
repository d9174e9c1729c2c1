#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// Extension 103: the engine's turn in each idle pass, a short slice of its
// queued work (notices, checkpoints).
class IIdleExtension : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult OnIdle() noexcept = 0;
};

}  // namespace HVServices
