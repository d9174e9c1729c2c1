/*
 * Carries an automation error with its code, description, source and help details, thrown as a
 * heap pointer that the catcher releases with Delete.
 */
#pragma once

#include <cstdint>

#include "mfc/CException.h"
#include "mfc/CString.h"

class COleDispatchException : public MacMFC::CException {
 public:
  COleDispatchException(const wchar_t* description, unsigned helpId, std::uint16_t code);
  // The description.
  bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                       unsigned* helpContext = nullptr) override;

  std::uint16_t m_wCode;
  CString m_strDescription;
  CString m_strSource;
  CString m_strHelpFile;
  int m_dwHelpContext = 0;
  // The literal is unsigned and above the int32 maximum, hence the cast; the result is negative,
  // -2147418113, which marks a failure.
  std::int32_t m_scError = static_cast<std::int32_t>(0x8000FFFF);
};

[[noreturn]] void AfxThrowOleDispatchException(std::uint16_t code, const wchar_t* description,
                                               unsigned helpId = 0);
// The description is the string with that id.
[[noreturn]] void AfxThrowOleDispatchException(std::uint16_t code, unsigned descriptionId,
                                               unsigned helpId = 0);
