/*
 * Takes its message from string id 64003; without that string it passes on an empty text and
 * returns false. AfxThrowMemoryException throws a heap object for the catcher to delete.
 */
#include "mfc/CMemoryException.h"

#include "mfc/CString.h"
#include "platform/mfc/src/ExceptionMessage.h"

bool CMemoryException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext) {
  if (helpContext != nullptr) *helpContext = 0;
  CString text;
  if (!text.LoadString(64003)) {
    CopyErrorMessage(L"", buffer, maxChars);
    return false;
  }
  CopyErrorMessage(text.View(), buffer, maxChars);
  return true;
}

void AfxThrowMemoryException() {
  throw new CMemoryException;
}
