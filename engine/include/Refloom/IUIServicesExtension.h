#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace Refloom {

class IUIServicesCallback;

// Extension 104: takes the application's UI-services callback.
class IUIServicesExtension : public Ovalith::IBase {
 public:
  // The engine keeps its own reference; null forgets the callback.
  [[nodiscard]] virtual HVServices::HVResult SetUIServicesCallback(
      IUIServicesCallback* callback) noexcept = 0;
  // The application's preferences changed (or the sync data folder was
  // replaced): the engine re-reads what it uses of them.
  [[nodiscard]] virtual HVServices::HVResult PreferencesChanged() noexcept = 0;
};

}  // namespace Refloom
