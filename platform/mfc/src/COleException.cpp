/*
 * Wraps an OLE status code as an exception whose message is string 64000 formatted with the code.
 * If that string is missing, the text stays empty and GetErrorMessage returns false.
 */
#include "mfc/COleException.h"

#include "mfc/CString.h"
#include "platform/mfc/src/ExceptionMessage.h"

bool COleException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext) {
  if (helpContext != nullptr) *helpContext = 0;
  CString text;
  text.Format(64000u, m_sc);
  if (text.IsEmpty()) {
    CopyErrorMessage(L"", buffer, maxChars);
    return false;
  }
  CopyErrorMessage(text.View(), buffer, maxChars);
  return true;
}

void AfxThrowOleException(std::int32_t status) {
  throw new COleException(status);
}
