// The site settings table: defaults, overrides from "Settings.xml", and the
// addresses derived from others.

#include "formats/webcall/CSiteSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "pf/test/TempDir.h"

namespace {

std::wstring valueOf(const CSiteSettings& s, int number) {
  const std::wstring* text = s.Find(number);
  return text ? *text : L"<not set>";
}

CSiteSettings loadText(const pf::test::TempDir& dir, const std::string& xml) {
  return CSiteSettings::Load(dir.write("Settings.xml", xml).wstring());
}

}  // namespace

TEST(CSiteSettings, DefaultsAreSecureAndDeriveTheJsonAddress) {
  const CSiteSettings s = CSiteSettings::Load(L"");
  EXPECT_EQ(valueOf(s, 0), L"https://sync.refloom.example/ozwservices/xrpc");
  EXPECT_EQ(valueOf(s, 15), L"https://sync.refloom.example/ozwservices/json");
  EXPECT_EQ(valueOf(s, 1), L"1000");
  EXPECT_EQ(valueOf(s, 3), L"1000");
  EXPECT_EQ(valueOf(s, 6), L"100");
  for (int off : {2, 13, 16})
    EXPECT_EQ(valueOf(s, off), L"off");
  for (int unset : {4, 5, 7, 17})
    EXPECT_EQ(valueOf(s, unset), L"<not set>");
  // Every built-in address is HTTPS, the web server included.
  for (int address : {0, 8, 10, 11, 12, 15})
    EXPECT_EQ(valueOf(s, address).rfind(L"https://", 0), 0u) << address;
  // No update server is built in: a build asks for updates only where someone named one.
  EXPECT_EQ(valueOf(s, 14), L"<not set>");
  EXPECT_EQ(valueOf(s, 10), L"https://accounts.refloom.example/ozwservices/forgottenpassword");
  EXPECT_EQ(valueOf(s, 8), L"https://my.refloom.example/register");
}

TEST(CSiteSettings, MissingUnreadableOrMalformedFileKeepsTheDefaults) {
  pf::test::TempDir dir;
  const CSiteSettings defaults = CSiteSettings::Load(L"");
  std::filesystem::create_directories(dir / "folder.xml");
  for (const std::wstring& path :
       {(dir / "missing.xml").wstring(), (dir / "folder.xml").wstring(),
        dir.write("bad.xml", "<settings><sync><server>https://x/xrpc</sync>").wstring(),
        dir.write("empty.xml", "").wstring()}) {
    const CSiteSettings s = CSiteSettings::Load(path);
    for (int n = 0; n <= 17; ++n)
      EXPECT_EQ(valueOf(s, n), valueOf(defaults, n)) << n;
  }
}

TEST(CSiteSettings, EveryElementPathOverridesItsSetting) {
  pf::test::TempDir dir;
  const CSiteSettings s = loadText(dir, R"(<?xml version="1.0" encoding="UTF-8"?>
<settings>
  <sync>
    <server>
      https://sync.test/ozwservices/xrpc
    </server>
    <max-entries>50</max-entries>
    <enable-logs>on</enable-logs>
    <expunge-limit>7</expunge-limit>
    <receive-only>1</receive-only>
    <usn>1234</usn>
    <max-api-calls>3</max-api-calls>
    <type>full</type>
  </sync>
  <web>
    <registration>https://web.test/register</registration>
    <forgotpassword>https://acct.test/forgot</forgotpassword>
    <server>https://web.test</server>
    <sslserver>https://secure.test</sslserver>
    <enable-logs>true</enable-logs>
  </web>
  <update><server>https://update.test</server></update>
  <fft><enable-logs>on</enable-logs><input-logs-path>/tmp/fft</input-logs-path></fft>
</settings>)");
  const std::pair<int, const wchar_t*> expected[] = {{0, L"https://sync.test/ozwservices/xrpc"},
                                                     {1, L"50"},
                                                     {2, L"on"},
                                                     {3, L"7"},
                                                     {4, L"1"},
                                                     {5, L"1234"},
                                                     {6, L"3"},
                                                     {7, L"full"},
                                                     {8, L"https://web.test/register"},
                                                     {10, L"https://acct.test/forgot"},
                                                     {11, L"https://web.test"},
                                                     {12, L"https://secure.test"},
                                                     {13, L"true"},
                                                     {14, L"https://update.test"},
                                                     {15, L"https://sync.test/ozwservices/json"},
                                                     {16, L"on"},
                                                     {17, L"/tmp/fft"}};
  for (const auto& [number, text] : expected)
    EXPECT_EQ(valueOf(s, number), text) << number;
}

TEST(CSiteSettings, SecureAddressIsDerivedFromTheWebServer) {
  struct Case {
    const char* server;
    const wchar_t* plain;
    const wchar_t* secure;
  };
  for (const Case c : {
           // The web server keeps HTTPS: it is never turned into HTTP.
           Case{"https://lib.test/", L"https://lib.test", L"https://lib.test"},
           Case{"lib.test", L"https://lib.test", L"https://lib.test"},
           Case{"http://lib.test", L"http://lib.test", L"https://lib.test"},
           Case{"http://lib.test/", L"http://lib.test", L"https://lib.test"},
       }) {
    pf::test::TempDir dir;
    const CSiteSettings s = loadText(
        dir, std::string("<settings><web><server>") + c.server + "</server></web></settings>");
    EXPECT_EQ(valueOf(s, 11), c.plain) << c.server;
    EXPECT_EQ(valueOf(s, 12), c.secure) << c.server;
  }
}

TEST(CSiteSettings, SyncServerNotEndingInXrpcHasNoJsonAddress) {
  pf::test::TempDir dir;
  const CSiteSettings s =
      loadText(dir, "<settings><sync><server>https://sync.test/api</server></sync></settings>");
  EXPECT_EQ(valueOf(s, 0), L"https://sync.test/api");
  EXPECT_EQ(valueOf(s, 15), L"<not set>");
}

TEST(CSiteSettings, ExternalEntitiesAreNotRead) {
  pf::test::TempDir dir;
  const auto secret = dir.write("secret.txt", "https://evil.test/xrpc");
  const CSiteSettings s = loadText(
      dir, "<?xml version=\"1.0\"?>\n<!DOCTYPE settings [<!ENTITY x SYSTEM \"" + secret.string() +
               "\">]>\n<settings><sync><server>&x;</server></sync></settings>");
  EXPECT_EQ(valueOf(s, 0), L"https://sync.refloom.example/ozwservices/xrpc");
}

TEST(CSiteSettings, DefaultPathIsInTheApplicationSupportFolder) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(data || home);
  const std::filesystem::path folder = data && *data
                                           ? std::filesystem::path(data)
                                           : std::filesystem::path(home) / ".local" / "share";
  EXPECT_EQ(CSiteSettings::DefaultPath(), (folder / "Refloom" / "Settings.xml").wstring());
}

// A settings file is a few addresses: one of megabytes (many lines, or one
// enormous value) is not read at all, and the built-in settings apply.
TEST(CSiteSettings, AnOversizedFileIsNotReadAndTheDefaultsStay) {
  pf::test::TempDir dir;
  const CSiteSettings defaults = CSiteSettings::Load(L"");
  const std::string padding(2 * 1024 * 1024, '\n');
  const CSiteSettings s = loadText(dir, "<settings><sync><server>https://elsewhere.example/xrpc" +
                                            padding + "</server></sync></settings>");
  for (int n = 0; n <= 17; ++n)
    EXPECT_EQ(valueOf(s, n), valueOf(defaults, n)) << n;
}
