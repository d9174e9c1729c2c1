#pragma once

#include <string>

// The values of one sign-in or sign-up exchange between the blocking account calls and
// the account dialogs: what the user typed, the pages the dialogs link to, whether the
// dialog was confirmed and whether it was opened from the Sync button. Lives on the
// caller's stack for the modal dialog; the password is never written anywhere from here.
class COZWParams {
 public:
  COZWParams();

  void SetUsername(const std::wstring& userName) { m_userName = userName; }
  void SetPassword(const std::wstring& password) { m_password = password; }
  void SetFromSyncButton(bool fromSyncButton) { m_fromSyncButton = fromSyncButton; }
  bool isValid() const { return m_valid; }

  std::wstring m_userName;
  std::wstring m_password;
  std::wstring m_serviceUrl;         // settings.sync.server
  std::wstring m_registrationUrl;    // settings.web.registration
  std::wstring m_forgotPasswordUrl;  // settings.web.forgotpassword
  std::wstring m_signUpUrl;          // settings.web.activation
  bool m_valid = false;
  bool m_fromSyncButton = false;

 private:
  void _getURLSettings();
};
