#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 134: the reference window tells the engine that a record was shown
// and that it was stored. The record is the window's own object, which the
// engine never reads; both answer 0.
class INotifyChangedRecord : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult RecordShown(const void* record) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult RecordSaved(const void* record) noexcept = 0;
};

}  // namespace Refloom
