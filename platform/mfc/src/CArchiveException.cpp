/*
 * Carries the cause and file name of an archive failure and answers with one fixed message
 * whatever the cause. AfxThrowArchiveException throws a pointer to a heap object, which the
 * catcher must delete, and turns a null file name into an empty one.
 */
#include "mfc/CArchiveException.h"

#include "platform/mfc/src/ExceptionMessage.h"

CArchiveException::CArchiveException(int cause, const CString& fileName)
    : m_cause(cause), m_strFileName(fileName) {}

bool CArchiveException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* helpContext) {
  if (helpContext != nullptr) *helpContext = 0;
  CopyErrorMessage(L"An error occurred while reading serialized data.", buffer, maxChars);
  return true;
}

void AfxThrowArchiveException(int cause, const wchar_t* fileName) {
  throw new CArchiveException(
      cause, fileName == nullptr ? CString() : CString(std::wstring_view(fileName)));
}
