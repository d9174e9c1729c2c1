#include "engine/src/services/format/CFormatService.h"

#include "engine/src/format/FormatRequest.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/format/FormatServices.h"

namespace ozcore {

HVServices::HVResult CFormatService::FormatRequest(
    const char* request, HVServices::IFormatServiceCallback* callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!request || !callback)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No request or no callback.");
    OZ::Format::FormatRequest parsed;
    std::string error;
    if (!OZ::Format::FormatRequest::Parse(request, parsed, error) || parsed.listRequest)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               error.empty() ? "Not a format request." : error);
    std::vector<OZ::Format::FormattedItem> items;
    if (!m_shared.Job(&parsed.samples).Run(parsed, items, error))
      return CEngineCall::Fail(HVServices::kErrNoProperty, error);
    return FormatServices::Deliver(items, callback);
  });
}

}  // namespace ozcore
