/*
 * Gives exceptions their base behaviour: no message, a report in a message box, and deletion by
 * the object itself. ReportError asks GetErrorMessage for the text and falls back to string id
 * 64002 when that returns false.
 */
#include "mfc/CException.h"

#include "mfc/AfxMessageBox.h"
#include "mfc/CString.h"
#include "mfc/CUserException.h"

namespace MacMFC {

bool CException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext) {
  if (helpContext != nullptr) *helpContext = 0;
  if (buffer != nullptr && maxChars > 0) buffer[0] = L'\0';
  return false;
}

int CException::ReportError(unsigned type, unsigned helpId) {
  wchar_t message[512];
  if (GetErrorMessage(message, 512, nullptr)) return AfxMessageBox(message, type, helpId);
  return AfxMessageBox(64002u, type, helpId);
}

void CException::Delete() {
  delete this;
}

}  // namespace MacMFC

// Passes over null and CUserException silently. The exception is not deleted here, so that remains
// the caller's task.
void ReportGenericException(MacMFC::CException* e) {
  if (e != nullptr && dynamic_cast<CUserException*>(e) == nullptr) e->ReportError();
}
