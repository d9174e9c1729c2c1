/*
 * Holds, words and raises the error of a web call. FailSoapError turns a non-zero result code into
 * a thrown CSoapException, whose constructor copies the texts, so the caller's buffers need not
 * outlive it. The message and the sign-in test both branch on code 12 first.
 */
#include "formats/webcall/error/CSoapException.h"

#include "pf/TextConversion.h"

namespace {

// The server's text as it can be shown: what is no UTF-8 in it becomes U+FFFD.
std::wstring decodedText(const std::string& utf8) {
  return pf::utf8ToWideReplacing(utf8);
}

}  // namespace

CSoapException::CSoapException(std::int32_t errorCode, const char* faultCode,
                               const char* description)
    : m_errorCode(errorCode),
      m_faultCode(faultCode ? faultCode : ""),
      m_description(description ? description : "") {}

std::wstring CSoapException::GetErrorMessage() const {
  if (m_errorCode == SoapError::kFault) return decodedText(m_description);
  return L"Soap error: " + std::to_wstring(m_errorCode) + L"\r" + decodedText(m_description);
}

bool CSoapException::IsAuthorizationFailure() const {
  if (m_errorCode != SoapError::kFault) return false;
  // A substring search, so a namespace prefix or trailing words do not matter:
  // "ns2:Server.Authorization.InvalidLogin" matches. Case does matter.
  return m_faultCode.find("Server.Authorization.InvalidSession") != std::string::npos ||
         m_faultCode.find("Server.Authorization.InvalidLogin") != std::string::npos;
}

void FailSoapError(std::int32_t errorCode, const char* faultCode, const char* description) {
  if (errorCode == SoapError::kNone) return;
  throw CSoapException(errorCode, faultCode, description);
}
