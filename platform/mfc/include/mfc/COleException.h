#pragma once

#include <cstdint>

#include "mfc/CException.h"

class COleException : public MacMFC::CException {
 public:
  explicit COleException(std::int32_t status = 0) : m_sc(status) {}
  // The string with id 64000 formatted with the status code.
  bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                       unsigned* helpContext = nullptr) override;

  std::int32_t m_sc;
};

[[noreturn]] void AfxThrowOleException(std::int32_t status);
