#pragma once

#include "mfc/CException.h"
#include "mfc/CString.h"

class CArchiveException : public MacMFC::CException {
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,   // storing into a loading archive
    endOfFile = 3,  // end of data
    writeOnly = 4,  // loading from a storing archive
    badIndex = 5,   // a count too large for the archive's form
    badClass = 6,
    badSchema = 7,
  };

  explicit CArchiveException(int cause = none, const CString& fileName = CString());
  // "An error occurred while reading serialized data."
  bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                       unsigned* helpContext = nullptr) override;

  int m_cause;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const wchar_t* fileName = nullptr);
