/*
 * Carries the cause, system error and file name of a file failure, thrown as a heap object that
 * the catcher must delete. It has no text of its own: GetErrorMessage clears the buffer and
 * returns false.
 */
#include "mfc/CFileException.h"

CFileException::CFileException(int cause, int osError, const CString& fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

bool CFileException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext) {
  // The cast selects the const overload; without it the call would resolve to this same function
  // and recurse without end.
  return static_cast<const CFileException*>(this)->GetErrorMessage(buffer, maxChars, helpContext);
}

bool CFileException::GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                                     unsigned* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  if (buffer != nullptr && maxChars > 0) buffer[0] = L'\0';
  return false;
}

void AfxThrowFileException(int cause, int osError, const wchar_t* fileName) {
  throw new CFileException(cause, osError,
                           fileName == nullptr ? CString() : CString(std::wstring_view(fileName)));
}
