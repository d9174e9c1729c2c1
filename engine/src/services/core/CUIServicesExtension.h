#pragma once

#include <functional>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IUIServicesCallback.h"
#include "Refloom/IUIServicesExtension.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

// Extension 104: keeps the application's UI-services callback for the engine's
// parts and tells them when the application's preferences changed.
class CUIServicesExtension : public CEngineObject<Refloom::IUIServicesExtension> {
 public:
  using Handler = std::function<void()>;

  ~CUIServicesExtension() override;

  // The callback, borrowed; null until the application has handed one over.
  Refloom::IUIServicesCallback* Callback() const { return m_callback.get(); }
  void AddPreferencesHandler(Handler handler);

  HVServices::HVResult SetUIServicesCallback(
      Refloom::IUIServicesCallback* callback) noexcept override;
  HVServices::HVResult PreferencesChanged() noexcept override;

 private:
  Ovalith::CBasePtr<Refloom::IUIServicesCallback> m_callback;
  std::vector<Handler> m_preferencesHandlers;
};

}  // namespace ozcore
