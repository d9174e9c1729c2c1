#pragma once

#include "mfc/CException.h"

// Ends a command whose message has already been shown.
class CUserException : public MacMFC::CException {
 public:
  bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                       unsigned* helpContext = nullptr) override;
  int ReportError(unsigned type = 0, unsigned helpId = 0) override;
};

[[noreturn]] void AfxThrowUserException();
