/*
 * Passes a running format's progress to the shared meter and, when the format ends, either queues
 * its result for the document or clears the document's pending state. Both endings first ask
 * whether the document is still valid, since a format can outlast it.
 */
#include "wordaddin/document/WTFormatSinkImp.h"

#include "Ovalith/CBaseObject.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/WTProgress.h"

namespace WT {

Ovalith::CBasePtr<IFormatSink> WTFormatSinkImp::Make(IDocument* document) {
  return Ovalith::CBasePtr<IFormatSink>(new Ovalith::CBaseObject<WTFormatSinkImp>(document));
}

Ovalith::CBasePtr<IFormatResult> WTFormatResult::Make(FormatResult result) {
  return Ovalith::CBasePtr<IFormatResult>(
      new Ovalith::CBaseObject<WTFormatResult>(std::move(result)));
}

void WTFormatSinkImp::OnUpdate(const CString& message, int minimum, int maximum, int value) {
  WTProgress::SetMessage(message);
  WTProgress::SetRange(minimum, maximum, 20, 80);
  WTProgress::SetValue(value);
}

void WTFormatSinkImp::OnAbort() {
  if (!m_document->IsValidDocument()) return;
  m_document->GetDocState()->UpdateReformatInfo();
  // Cleared before the background tasks resume, so they start with no format marked as pending.
  m_document->GetDocState()->m_pendingFormat = 0;
  if (m_document->NeedsBackgroundTask() && gAddinState != nullptr)
    gAddinState->ResumeBackgroundTasks();
}

void WTFormatSinkImp::OnComplete(IFormatResult* result) {
  if (!m_document->IsValidDocument()) return;
  QueueFormatResult(m_document.get(), result);
}

}  // namespace WT
