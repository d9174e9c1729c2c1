/*
 * Carries an automation error as a code, a description and a help context, and GetErrorMessage
 * gives out the last two. The throwing functions differ in where the description comes from: a
 * text passed in, or a string id looked up first.
 */
#include "mfc/COleDispatchException.h"

#include "platform/mfc/src/ExceptionMessage.h"

COleDispatchException::COleDispatchException(const wchar_t* description, unsigned helpId,
                                             std::uint16_t code)
    : m_wCode(code), m_dwHelpContext(static_cast<int>(helpId)) {
  if (description != nullptr) m_strDescription = CString(std::wstring_view(description));
}

bool COleDispatchException::GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                                            unsigned* helpContext) {
  if (helpContext != nullptr) *helpContext = static_cast<unsigned>(m_dwHelpContext);
  CopyErrorMessage(m_strDescription.View(), buffer, maxChars);
  return true;
}

void AfxThrowOleDispatchException(std::uint16_t code, const wchar_t* description, unsigned helpId) {
  throw new COleDispatchException(description, helpId, code);
}

void AfxThrowOleDispatchException(std::uint16_t code, unsigned descriptionId, unsigned helpId) {
  // Stays empty if the id is not found, and the exception is thrown all the same.
  CString description;
  (void)description.LoadString(descriptionId);
  throw new COleDispatchException(description, helpId, code);
}
