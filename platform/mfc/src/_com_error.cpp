/*
 * Carries a failed HResult, and optionally a counted reference to an ErrorInfo, as a C++
 * exception. The _com_issue functions throw it, and GetErrorMessage joins its fixed message with
 * the description the ErrorInfo supplies.
 */
#include "mfc/_com_error.h"

#include <string>

#include "pf/ole/Bstr.h"

using namespace pf::ole;

// With addRef false the new object takes over the caller's reference, which its destructor then
// releases.
_com_error::_com_error(HResult result, pf::ole::ErrorInfo* info, bool addRef)
    : m_hresult(result), m_perrinfo(info) {
  if (m_perrinfo != nullptr && addRef) m_perrinfo->addRef();
}

_com_error::_com_error(const _com_error& other)
    : m_hresult(other.m_hresult), m_perrinfo(other.m_perrinfo) {
  if (m_perrinfo != nullptr) m_perrinfo->addRef();
}

_com_error& _com_error::operator=(const _com_error& other) {
  // The new reference is taken before the old one is dropped, so assigning an error to itself
  // cannot release its info too early.
  if (other.m_perrinfo != nullptr) other.m_perrinfo->addRef();
  if (m_perrinfo != nullptr) m_perrinfo->release();
  m_hresult = other.m_hresult;
  m_perrinfo = other.m_perrinfo;
  return *this;
}

_com_error::~_com_error() {
  if (m_perrinfo != nullptr) m_perrinfo->release();
}

const wchar_t* _com_error::ErrorMessage() const {
  return L"A COM exception has occurred.";
}

_bstr_t _com_error::Description() const {
  if (m_perrinfo == nullptr) return _bstr_t();
  BSTR text = nullptr;
  if (Failed(m_perrinfo->description(&text))) return _bstr_t();
  // The description arrives as a BSTR owned by this function; adopting it without a copy lets the
  // _bstr_t free it.
  return _bstr_t(text, false);
}

void _com_issue_error(HResult result) {
  throw _com_error(result);
}

void _com_issue_errorex(HResult result, Unknown* object, const Guid&) {
  pf::ole::ErrorInfo* info = nullptr;
  // Without an object the thread's pending error information stays where it is and the exception
  // carries none.
  if (object != nullptr) (void)pf::ole::ErrorInfo::take(&info);
  throw _com_error(result, info);
}

_bstr_t GetErrorMessage(const _com_error& error) {
  _bstr_t message(error.ErrorMessage());
  const _bstr_t description = error.Description();
  if (description.length() > 0) {
    message += _bstr_t(L"\r\r");
    message += description;
  }
  return message;
}
