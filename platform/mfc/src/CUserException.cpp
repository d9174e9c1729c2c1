/*
 * Supplies an exception without a message: its text is empty, reporting returns 0, and it is
 * thrown by pointer.
 */
#include "mfc/CUserException.h"

bool CUserException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext) {
  if (helpContext != nullptr) *helpContext = 0;
  if (buffer != nullptr && maxChars > 0) buffer[0] = L'\0';
  return true;
}

int CUserException::ReportError(unsigned, unsigned) {
  return 0;
}

void AfxThrowUserException() {
  throw new CUserException;
}
