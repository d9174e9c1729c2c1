/*
 * Empties the style store that the formatting jobs share, so that styles the application has
 * changed are not reused from it.
 */
#include "engine/src/services/format/CNotifyChangedStylesService.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/format/FormatServices.h"

namespace ozcore {

HVServices::HVResult CNotifyChangedStylesService::StylesChanged() noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    m_shared.Styles().Clear();
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
