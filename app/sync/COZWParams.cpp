/*
 * Fills the service and page addresses of a new COZWParams from the site preferences during
 * construction.
 */
#include "app/sync/COZWParams.h"

#include "app/core/OZWeb/CSitePrefs.h"

COZWParams::COZWParams() {
  _getURLSettings();
}

void COZWParams::_getURLSettings() {
  CSitePrefs prefs;
  auto read = [&](CSitePrefs::SettingType setting, std::wstring& into) {
    std::wstring value;
    // A setting that cannot be read leaves its member unchanged, which at construction means
    // empty.
    if (prefs.GetSetting(setting, value)) into = value;
  };
  read(CSitePrefs::eSyncServer, m_serviceUrl);
  read(CSitePrefs::eWebRegistration, m_registrationUrl);
  read(CSitePrefs::eWebForgotPassword, m_forgotPasswordUrl);
  read(CSitePrefs::eWebActivation, m_signUpUrl);
}
