/*
 * Turns an out-of-memory exception into text from string resource 64003 and throws such exceptions
 * as heap pointers, so handlers catch CMemoryException*.
 */
#include "mfc/CMemoryException.h"

#include "ExceptionMessage.h"
#include "mfc/CString.h"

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
