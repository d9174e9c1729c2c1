/*
 * Signals exhausted memory; it adds no fields because its message comes from a fixed string id.
 */
#pragma once

#include "mfc/CException.h"

class CMemoryException : public MacMFC::CException {
 public:
  // The string with id 64003.
  bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                       unsigned* helpContext = nullptr) override;
};

[[noreturn]] void AfxThrowMemoryException();
