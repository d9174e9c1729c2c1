#pragma once

#include "mfc/_bstr_t.h"
#include "pf/ole/ErrorInfo.h"
#include "pf/ole/Types.h"

// A failed automation call: its result code and, when the callee left one,
// its error information (one reference held).
class _com_error {
 public:
  // Takes over one reference of info unless addRef asks for a new one.
  explicit _com_error(pf::ole::HResult result, pf::ole::ErrorInfo* info = nullptr,
                      bool addRef = false);
  _com_error(const _com_error& other);
  _com_error& operator=(const _com_error& other);
  ~_com_error();

  pf::ole::HResult Error() const { return m_hresult; }
  pf::ole::ErrorInfo* ErrorInfo() const { return m_perrinfo; }
  // Always "A COM exception has occurred.".
  const wchar_t* ErrorMessage() const;
  // The error information's description; empty without it.
  _bstr_t Description() const;

 private:
  pf::ole::HResult m_hresult;
  pf::ole::ErrorInfo* m_perrinfo;
};

[[noreturn]] void _com_issue_error(pf::ole::HResult result);
// With an object, the thread's error information is taken first.
[[noreturn]] void _com_issue_errorex(pf::ole::HResult result, pf::ole::Unknown* object,
                                     const pf::ole::Guid& interfaceId);
// "A COM exception has occurred." and, when there is a description, two
// carriage returns and the description (a message box shows it as its
// informative text).
_bstr_t GetErrorMessage(const _com_error& error);
