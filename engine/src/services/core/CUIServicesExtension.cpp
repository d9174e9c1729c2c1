/*
 * Keeps the application's UI callback and runs the registered preference handlers in the order in
 * which they were added.
 */
#include "engine/src/services/core/CUIServicesExtension.h"

#include <utility>

#include "HVServices/ResultCodes.h"

namespace ozcore {

CUIServicesExtension::~CUIServicesExtension() = default;

void CUIServicesExtension::AddPreferencesHandler(Handler handler) {
  m_preferencesHandlers.push_back(std::move(handler));
}

HVServices::HVResult CUIServicesExtension::SetUIServicesCallback(
    Refloom::IUIServicesCallback* callback) noexcept {
  m_callback = callback;
  return HVServices::kNoError;
}

HVServices::HVResult CUIServicesExtension::PreferencesChanged() noexcept {
  HVServices::HVResult result = HVServices::kNoError;
  for (std::size_t i = 0; i < m_preferencesHandlers.size(); ++i) {
    // Caught per handler, so one that throws neither stops the later ones nor leaves this noexcept
    // method; the error result stays even if they succeed.
    try {
      m_preferencesHandlers[i]();
    } catch (...) {
      result = HVServices::kErrGeneric;
    }
  }
  return result;
}

}  // namespace ozcore
