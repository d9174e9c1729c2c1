/*
 * Gathers the text of one comment, run by run, into the public comment member until the sink is
 * marked finished.
 */
#include "engine/src/services/library/CCommentTextSink.h"

#include <cwchar>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CCommentTextSink.h"

#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

CCommentTextSink* CCommentTextSink::Create(const CRecordComments* owner) {
  return new CCommentTextSink(owner);
}

HVServices::HVResult CCommentTextSink::AddText(
    const wchar_t* text,
    const HVServices::IFormatServiceCallback::TextAttributes& attributes) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text.");
    // After MarkFinished the text is closed: later runs are refused and the comment stays
    // unchanged.
    if (m_finished)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "The comment is already finished.");
    OZ::Store::StyleRun look;
    // The length is bounded by the array, so a font name that fills it without a terminating null
    // is not read past its end.
    look.font.assign(attributes.fontName,
                     wcsnlen(attributes.fontName, std::size(attributes.fontName)));
    look.style = attributes.style;
    look.size = attributes.size;
    look.charset = attributes.charset;
    comment.text.append(text, look);
    // Set for an empty run too, so ReceivedText tells an empty text from none at all.
    m_receivedText = true;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
