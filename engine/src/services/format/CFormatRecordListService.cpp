/*
 * Formats a record list in one call: the request text is parsed, the list is turned into record
 * keys, a FormatJob makes an item from them, and FormatServices hands the items to the callback.
 * Job, list cache and record loading come from the shared FormatServices. Nothing reaches the
 * callback until the whole run has succeeded.
 */
#include "engine/src/services/format/CFormatRecordListService.h"

#include "engine/src/format/FormatRequest.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/format/FormatServices.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

HVServices::HVResult CFormatRecordListService::FormatRecordList(
    HVServices::IRecordList* list, const char* request,
    HVServices::IFormatServiceCallback* callback, HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!list || !request || !callback)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No list, request or callback.");
    OZ::Format::FormatRequest parsed;
    std::string error;
    // A request that parses but is not for a list is refused too; error is then empty, so the
    // fixed text is used.
    if (!OZ::Format::FormatRequest::Parse(request, parsed, error) || !parsed.listRequest)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               error.empty() ? "Not a record-list format request." : error);
    OZ::Store::RecordList native;
    if (HVServices::HVResult rc = CRecordList::ToNative(list, native)) return rc;
    std::vector<std::string> keys;
    keys.reserve(native.size());
    for (const OZ::Store::RecordRef& ref : native.items())
      keys.push_back(OZ::Store::RecordList::keyOf(ref));

    std::vector<OZ::Format::FormattedItem> items;
    {
      CProgressBridge bridge(progress, OZ::Store::TextCodec::toWide(parsed.progressMessage),
                             keys.size());
      OZ::Store::ProgressFn step = bridge.Fn();
      OZ::Format::FormatJob job = m_shared.Job();
      m_shared.OfferListCache(job, native);
      // Lets the job fetch several records through one call to Preload.
      job.SetReader([this](OZ::Format::FormatJob& j, const std::vector<std::string>& some,
                           std::string& why) { return m_shared.Preload(j, some, why); });
      if (!job.RunList(parsed, keys, items, error))
        return CEngineCall::Fail(HVServices::kErrNoProperty, error);
      // The closing step reports all keys as done and is the last point at which the user can
      // cancel before delivery.
      if (step && !step(keys.size(), keys.size()))
        return CEngineCall::Fail(HVServices::kErrCancelled, "Formatting was cancelled.");
    }
    return FormatServices::Deliver(items, callback);
  });
}

}  // namespace ozcore
