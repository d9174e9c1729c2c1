/*
 * Clears the shared styles when told that styles have changed, and reports kNoError once the
 * clearing has returned.
 */
#include "engine/src/services/CNotifyChangedStylesService.h"

#include "engine/src/services/FormatServices.h"
#include "services/CEngineCall.h"

namespace ozcore {

HVServices::HVResult CNotifyChangedStylesService::StylesChanged() noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    m_shared.Styles().Clear();
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
