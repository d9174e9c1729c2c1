/*
 * Carries a file failure as a cause, an OS error and a file name, thrown as a heap pointer whose
 * catcher calls Delete.
 */
#pragma once

#include "mfc/CException.h"
#include "mfc/CString.h"

class CFileException : public MacMFC::CException {
 public:
  explicit CFileException(int cause = 0, int osError = -1, const CString& fileName = CString());
  // Called on non-const objects; the const overload below is a separate virtual, not an override.
  bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                       unsigned* helpContext = nullptr) override;
  // Gives no message either.
  virtual bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                               unsigned* helpContext = nullptr) const;

  int m_cause;
  int m_lOsError;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, int osError = -1,
                                        const wchar_t* fileName = nullptr);
