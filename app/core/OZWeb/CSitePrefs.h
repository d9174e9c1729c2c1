#pragma once

#include <memory>
#include <string>

#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefString.h"

// The preference section of the online services: "Plugins\WebServices".
extern const wchar_t* const szOZWebSection;

// The site settings of the web clients (addresses, limits, logging switches)
// and the stored account of an online service: its address, its user name,
// whether stored credentials are used, and a password that lives only in the
// keychain.
class CSitePrefs {
 public:
  enum SettingType : int {
    eSyncServer = 0,
    eSyncMaxEntries = 1,
    eSyncEnableLogs = 2,
    eSyncExpungeLimit = 3,
    eSyncReceiveOnly = 4,
    eSyncUsn = 5,
    eSyncMaxApiCalls = 6,
    eSyncType = 7,
    eWebRegistration = 8,
    eWebActivation = 9,
    eWebForgotPassword = 10,
    eWebServer = 11,
    eWebSslServer = 12,
    eWebEnableLogs = 13,
    eUpdateServer = 14,
    eSyncJsonServer = 15,
    eFftEnableLogs = 16,
    eFftInputLogsPath = 17,
    eSyncDevKey = 18,
    eSyncDevSecret = 19,
    eSyncMaxReplyMB = 20,
  };

  CSitePrefs();
  virtual ~CSitePrefs();
  CSitePrefs(const CSitePrefs&) = delete;
  CSitePrefs& operator=(const CSitePrefs&) = delete;

  // As a switch: true for "1", "true" or "on" exactly; false when not set.
  bool GetSetting(SettingType number) const;
  bool GetSetting(SettingType number, std::wstring& value) const;
  // The text's leading decimal number (0 when there is none), within the
  // range of a signed 32-bit value.
  bool GetSetting(SettingType number, long& value) const;
  // Whether the setting is set and equals text exactly.
  bool Compare(SettingType number, const std::wstring& text) const;

  // Reads the keychain item of the current address and user name into the
  // password; 0, or the keychain's status.
  [[nodiscard]] int LoadPassword();
  // Stores the password in that keychain item; 0, or the keychain's status.
  [[nodiscard]] int SavePassword();

  Common::CPrefString& ServerAddress() { return m_strServerAddress; }
  Common::CPrefString& UserName() { return *m_strUserName; }
  Common::CPrefBool& UserCredentials() { return m_bUserCredentials; }
  const std::wstring& GetPassword() const { return m_strPassword; }
  void SetPassword(const std::wstring& password);

  static Common::CPrefBool m_bEnableDesktopServer;
  static Common::CPrefString m_strDefaultOutputStyle;
  static Common::CPrefBool m_bAltTransferEncoding;

 protected:
  // The account's three preferences under other keys of the same section;
  // without the sync fallback an empty user name stays empty.
  CSitePrefs(const wchar_t* addressKey, const wchar_t* addressDefault, const wchar_t* userKey,
             const wchar_t* credentialsKey, bool credentialsDefault, bool syncAccountFallback);

 private:
  Common::CPrefString m_strServerAddress;
  std::unique_ptr<Common::CPrefString> m_strUserName;
  Common::CPrefBool m_bUserCredentials;
  std::wstring m_strPassword;
};
