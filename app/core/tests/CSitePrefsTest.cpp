// Site preferences: the settings seen through a site, its stored account, and
// its password, which lives in the keychain and nowhere else.

#include "app/core/OZWeb/CSitePrefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "app/core/OZWeb/CProxyPrefs.h"
#include "app/core/tests/CSitePrefsTestSupport.h"

using site_test::Sandbox;

namespace {

constexpr const char* kSite = "https://www.refloom.example";
constexpr const char* kPassword = "S3cr3t-P\xc3\xa4ssw\xc3\xb6rd";
constexpr const wchar_t* kWidePassword = L"S3cr3t-Pässwörd";

}  // namespace

TEST(CSitePrefs, SettingsWithoutAFileAreTheDefaults) {
  Sandbox sandbox;
  CSitePrefs site;
  for (auto number : {CSitePrefs::eSyncEnableLogs, CSitePrefs::eWebEnableLogs,
                      CSitePrefs::eFftEnableLogs, CSitePrefs::eSyncReceiveOnly})
    EXPECT_FALSE(site.GetSetting(number)) << number;
  long n = -1;
  EXPECT_TRUE(site.GetSetting(CSitePrefs::eSyncMaxEntries, n));
  EXPECT_EQ(n, 1000);
  EXPECT_FALSE(site.GetSetting(CSitePrefs::eSyncUsn, n));
  std::wstring text;
  EXPECT_TRUE(site.GetSetting(CSitePrefs::eSyncJsonServer, text));
  EXPECT_EQ(text, L"https://sync.refloom.example/ozwservices/json");
  EXPECT_FALSE(site.GetSetting(CSitePrefs::eSyncType, text));
  // Not set is never equal, not even to an empty text.
  EXPECT_FALSE(site.Compare(CSitePrefs::eSyncType, L""));
  EXPECT_FALSE(site.Compare(CSitePrefs::eSyncType, L"full"));
  EXPECT_TRUE(site.Compare(CSitePrefs::eSyncEnableLogs, L"off"));
}

// What a process sees of a settings file in its application-support folder.
int checkSettingsFile(const std::string& dataHome) {
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  Sandbox sandbox;
  CSitePrefs site;
  long maxEntries = 0, apiCalls = 0, expunge = -1;
  const bool ok =
      !site.GetSetting(CSitePrefs::eSyncEnableLogs) &&  // "On" is not a yes
      site.GetSetting(CSitePrefs::eSyncReceiveOnly) &&
      site.GetSetting(CSitePrefs::eWebEnableLogs) && site.GetSetting(CSitePrefs::eFftEnableLogs) &&
      site.Compare(CSitePrefs::eSyncType, L"full") &&
      site.GetSetting(CSitePrefs::eSyncMaxEntries, maxEntries) && maxEntries == INT32_MAX &&
      site.GetSetting(CSitePrefs::eSyncMaxApiCalls, apiCalls) && apiCalls == 12 &&
      site.GetSetting(CSitePrefs::eSyncExpungeLimit, expunge) && expunge == 0;
  return ok ? 0 : 1;
}

// The process's table is built once, from the application-support folder; a
// fresh process shows it.
TEST(CSitePrefsDeathTest, SettingsFileOfTheApplicationSupportFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  pf::test::TempDir dir;
  dir.write("data/Refloom/Settings.xml", R"(<settings>
  <sync><enable-logs>On</enable-logs><receive-only>1</receive-only><type>full</type>
    <max-entries>99999999999</max-entries><max-api-calls>12abc</max-api-calls>
    <expunge-limit>none</expunge-limit></sync>
  <web><enable-logs>true</enable-logs></web>
  <fft><enable-logs>on</enable-logs></fft>
</settings>)");
  const std::string data = (dir / "data").string();
  EXPECT_EXIT(std::_Exit(checkSettingsFile(data)), ::testing::ExitedWithCode(0), "");
}

TEST(CSitePrefs, PasswordGoesToTheKeychainUnderAddressAndUser) {
  Sandbox sandbox;
  sandbox.store("Email Address", "alice@example.org");
  {
    CSitePrefs site;
    EXPECT_EQ(std::wstring(site.UserName()), L"alice@example.org");
    EXPECT_EQ(std::wstring(site.ServerAddress()), L"https://www.refloom.example");
    EXPECT_TRUE(static_cast<bool>(site.UserCredentials()));
    site.SetPassword(kWidePassword);
    EXPECT_EQ(site.SavePassword(), 0);
  }
  EXPECT_EQ(sandbox.secret(kSite, "alice@example.org"), kPassword);
  EXPECT_FALSE(sandbox.anyFileHolds(kPassword));
  EXPECT_FALSE(sandbox.anyFileHolds("S3cr3t"));

  CSitePrefs again;
  EXPECT_EQ(again.GetPassword(), L"");
  EXPECT_EQ(again.LoadPassword(), 0);
  EXPECT_EQ(again.GetPassword(), kWidePassword);

  // A user without an item reads an empty password.
  sandbox.store("Email Address", "bob@example.org");
  CSitePrefs other;
  other.SetPassword(L"stale");
  EXPECT_EQ(other.LoadPassword(), 0);
  EXPECT_EQ(other.GetPassword(), L"");
}

TEST(CSitePrefs, WithoutAUserNameTheSyncAccountIsUsed) {
  Sandbox sandbox;
  sandbox.store("SyncUserName", "carol");
  sandbox.setSecret("Preferences", "SyncPassword", "sync-secret");
  CSitePrefs site;
  EXPECT_EQ(std::wstring(site.UserName()), L"carol");
  EXPECT_EQ(site.GetPassword(), L"sync-secret");
}

TEST(CSitePrefs, ProxyPrefsUseTheirOwnKeysAndNeverTheSyncAccount) {
  Sandbox sandbox;
  sandbox.store("SyncUserName", "carol");
  sandbox.setSecret("Preferences", "SyncPassword", "sync-secret");
  CProxyPrefs proxy;
  EXPECT_EQ(std::wstring(proxy.UserName()), L"");
  EXPECT_EQ(proxy.GetPassword(), L"");
  EXPECT_EQ(std::wstring(proxy.ServerAddress()), L"");
  EXPECT_FALSE(static_cast<bool>(proxy.UserCredentials()));
  EXPECT_TRUE(proxy.ServerAddress() = L"proxy.test");
  EXPECT_TRUE(proxy.UserName() = L"dave");
  EXPECT_TRUE(proxy.UserCredentials() = true);
  EXPECT_EQ(sandbox.storedText("Proxy Address"), "proxy.test");
  EXPECT_EQ(sandbox.storedText("Proxy User"), "dave");
  EXPECT_EQ(sandbox.storedText("Proxy Credentials"), "1");
  EXPECT_EQ(sandbox.storedText("SyncUserName"), "carol");
}

TEST(CSitePrefs, KeychainRefusalIsReturnedAsItsStatus) {
  Sandbox sandbox;
  sandbox.store("Email Address", "alice@example.org");
  CSitePrefs site;
  site.SetPassword(L"new password");
  sandbox.keychain().refuseWrites(pf::Keychain::kInteractionNotAllowed);
  EXPECT_EQ(site.SavePassword(), pf::Keychain::kInteractionNotAllowed);
  EXPECT_EQ(sandbox.secret(kSite, "alice@example.org"), "<none>");
  EXPECT_FALSE(sandbox.anyFileHolds("new password"));
}

TEST(CSitePrefs, PasswordOfNobodyIsNotStored) {
  Sandbox sandbox;
  CProxyPrefs proxy;  // no address, no user
  proxy.SetPassword(L"orphan");
  EXPECT_EQ(proxy.SavePassword(), pf::Keychain::kParameterError);
  EXPECT_EQ(sandbox.keychain().itemCount(), 0u);
}

TEST(CSitePrefs, SharedWebPreferences) {
  Sandbox sandbox;
  EXPECT_TRUE(static_cast<bool>(CSitePrefs::m_bEnableDesktopServer));
  EXPECT_FALSE(static_cast<bool>(CSitePrefs::m_bAltTransferEncoding));
  EXPECT_EQ(std::wstring(CSitePrefs::m_strDefaultOutputStyle), L"");
  EXPECT_STREQ(szOZWebSection, L"Plugins\\WebServices");
  EXPECT_STREQ(CSitePrefs::m_strDefaultOutputStyle.GetKey(), L"Default Output Style");
}
