/*
 * Asks the engine's service to format a record list. The request is turned into a short XML text,
 * the service reports to a callback, and the callback's paragraphs are handed to the caller.
 */
#include "app/styles/RecordListFormatting.h"

#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFormatRecordListService.h"
#include "app/core/Common/CXmlWriter.h"
#include "app/core/Services/EngineServices.h"
#include "app/styles/CFormattedTextCallback.h"
#include "foundation/Common/CaughtFailure.h"

namespace Refloom::Styles {

HVServices::HVResult FormatRecordList(HVServices::IRecordList* list,
                                      const RecordListFormatRequest& request,
                                      std::vector<FormattedParagraph>& paragraphs) {
  // Cleared before any check, so after a failure the caller finds no paragraphs from an earlier
  // call.
  paragraphs.clear();
  Refloom::IFormatRecordListService* service = GetFormatRecordListService();
  if (!service) return HVServices::kErrGeneric;
  if (!list) return HVServices::kErrNullParameter;
  std::string xml;
  try {
    Common::CXmlWriter writer(true);
    writer.OpenElement(L"format_reflist");
    if (!request.style.empty()) {
      writer.OpenElement(L"style");
      writer.CloseElement(request.style.c_str());
    }
    // The element is written only on request; otherwise the XML names no order.
    if (request.bibliographyOrder) {
      writer.OpenElement(L"order");
      writer.CloseElement(L"bibliography");
    }
    writer.CloseElement();
    writer.GetOutput(xml);
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
  Ovalith::CBasePtr<CFormattedTextCallback> callback(CFormattedTextCallback::CreateInstance());
  const HVServices::HVResult rc =
      service->FormatRecordList(list, xml.c_str(), callback.get(), nullptr);
  // Text collected before the service failed is not passed on.
  if (rc == HVServices::kNoError) paragraphs = callback->TakeParagraphs();
  return rc;
}

}  // namespace Refloom::Styles
