/*
 * Reads site settings and manages one online account. The address and user name come from
 * preferences and together name the keychain item of the password, so both must be set before
 * LoadPassword or SavePassword can reach it. The password itself is held in memory, where
 * SetPassword and the destructor overwrite the old text. Settings are looked up in the shared
 * CSiteSettings on each call, so nothing is cached here.
 */
#include "app/core/OZWeb/CSitePrefs.h"

#include <climits>
#include <cstdint>
#include <cwchar>

#include "formats/webcall/CSiteSettings.h"
#include "foundation/Common/CEncryptedPrefString.h"
#include "pf/Keychain.h"
#include "pf/SecretString.h"

const wchar_t* const szOZWebSection = L"Plugins\\WebServices";

namespace {

constexpr const wchar_t* kOnlineLibrarySite = L"https://www.refloom.example";
// The sync account, which a site without a user name of its own falls back on.
constexpr const wchar_t* kSyncSection = L"Preferences";
constexpr const wchar_t* kSyncUserName = L"SyncUserName";
constexpr const wchar_t* kSyncPassword = L"SyncPassword";

// Clearing a string only resets its length; the characters would stay in its buffer, so they are
// overwritten first, while size() still covers them.
void wipe(std::wstring& text) {
  pf::wipeMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

}  // namespace

Common::CPrefBool CSitePrefs::m_bEnableDesktopServer(szOZWebSection, L"Desktop Server", true);
Common::CPrefString CSitePrefs::m_strDefaultOutputStyle(szOZWebSection, L"Default Output Style",
                                                        L"");
Common::CPrefBool CSitePrefs::m_bAltTransferEncoding(
    szOZWebSection, L"EnableAlternateFileTransferEncodingForVer1501", false);

CSitePrefs::CSitePrefs()
    : CSitePrefs(L"Server Address", kOnlineLibrarySite, L"Email Address", L"User Credentials", true,
                 true) {}

CSitePrefs::CSitePrefs(const wchar_t* addressKey, const wchar_t* addressDefault,
                       const wchar_t* userKey, const wchar_t* credentialsKey,
                       bool credentialsDefault, bool syncAccountFallback)
    : m_strServerAddress(szOZWebSection, addressKey, addressDefault),
      m_strUserName(std::make_unique<Common::CPrefString>(szOZWebSection, userKey, L"")),
      m_bUserCredentials(szOZWebSection, credentialsKey, credentialsDefault) {
  (void)CSiteSettings::Shared();
  if (syncAccountFallback && std::wcslen(*m_strUserName) == 0) {
    // The preference object itself is replaced, so from here on UserName() refers to the sync
    // account's entry and not to the site's own key. The server address stays the site's.
    m_strUserName = std::make_unique<Common::CPrefString>(kSyncSection, kSyncUserName, L"");
    Common::CEncryptedPrefString syncPassword(kSyncSection, kSyncPassword, L"");
    SetPassword(static_cast<const wchar_t*>(syncPassword));
  }
}

CSitePrefs::~CSitePrefs() {
  wipe(m_strPassword);
}

void CSitePrefs::SetPassword(const std::wstring& password) {
  // Wiped before the assignment, which may move to a new buffer and release the old one with the
  // former password in it.
  wipe(m_strPassword);
  m_strPassword = password;
}

bool CSitePrefs::GetSetting(SettingType number) const {
  const std::wstring* text = CSiteSettings::Shared().Find(number);
  return text && (*text == L"1" || *text == L"true" || *text == L"on");
}

bool CSitePrefs::GetSetting(SettingType number, std::wstring& value) const {
  const std::wstring* text = CSiteSettings::Shared().Find(number);
  // An unset number leaves value untouched, so a caller can put its default there beforehand.
  if (!text) return false;
  value = *text;
  return true;
}

bool CSitePrefs::GetSetting(SettingType number, long& value) const {
  const std::wstring* text = CSiteSettings::Shared().Find(number);
  if (!text) return false;
  // Text after the digits is ignored: "12MB" gives 12 and "abc" gives 0, both reported as found.
  // Where long has 64 bits, "5000000000" is held to 2147483647.
  long n = std::wcstol(text->c_str(), nullptr, 10);
  // A number beyond 32 bits must not turn into a small or negative limit.
  if (n > INT32_MAX) n = INT32_MAX;
  if (n < INT32_MIN) n = INT32_MIN;
  value = n;
  return true;
}

bool CSitePrefs::Compare(SettingType number, const std::wstring& text) const {
  const std::wstring* setting = CSiteSettings::Shared().Find(number);
  return setting && *setting == text;
}

int CSitePrefs::LoadPassword() {
  // Failures arrive as a thrown int status, which becomes the return value; the password held so
  // far is then kept.
  try {
    const std::wstring server = static_cast<const wchar_t*>(m_strServerAddress);
    const std::wstring account = static_cast<const wchar_t*>(*m_strUserName);
    // With no item to look up, the password is emptied, so that one loaded for an earlier account
    // does not linger. This counts as success, whereas SavePassword refuses the same state.
    if (server.empty() || account.empty()) {
      SetPassword(L"");
      return 0;
    }
    Common::CEncryptedPrefString stored(server.c_str(), account.c_str(), L"");
    SetPassword(static_cast<const wchar_t*>(stored));
    return 0;
  } catch (int status) {
    return status;
  }
}

int CSitePrefs::SavePassword() {
  try {
    const std::wstring server = static_cast<const wchar_t*>(m_strServerAddress);
    const std::wstring account = static_cast<const wchar_t*>(*m_strUserName);
    // An item without an address or a user name would belong to nobody.
    if (server.empty() || account.empty()) return pf::Keychain::kParameterError;
    Common::CEncryptedPrefString stored(server.c_str(), account.c_str(), L"");
    // The assignment does the storing, and its result tells whether the value was taken.
    if (!(stored = m_strPassword)) return pf::Keychain::kParameterError;
    return 0;
  } catch (int status) {
    return status;
  }
}
