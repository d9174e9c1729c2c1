#include "pf/AppPreferences.h"

#include <gtest/gtest.h>

#include <memory>

#include "pf/PlistCodec.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"

namespace {

using pf::AppPreferences;
using pf::Value;

const char* const kApp = "com.example.App";
const char* const kAddin = "com.example.addin";

// The application's domain as the application left it.
void writeAppDomain(const pf::test::TempDir& dir) {
  dir.write(std::string(kApp) + ".plist",
            *pf::PlistCodec::encode(Value::dictionary(
                {{"onlyApp", "app text"}, {"both", "app"}, {"appNumber", 5}, {"appFlag", true}})));
}

TEST(AppPreferences, PlainDomainsReadAndWriteTheirOwnFile) {
  pf::test::TempDir dir;
  writeAppDomain(dir);
  AppPreferences prefs(dir.path());
  EXPECT_EQ(prefs.copyAppValue("onlyApp", kApp), Value("app text"));
  bool valid = false;
  EXPECT_EQ(prefs.getAppIntegerValue("appNumber", kApp, &valid), 5);
  EXPECT_TRUE(valid);
  ASSERT_TRUE(prefs.writeAppValue("new", Value(1), kApp));
  EXPECT_EQ(AppPreferences(dir.path()).copyAppValue("new", kApp), Value(1));
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kAddin) + ".plist")));
}

TEST(AppPreferences, RedirectedDomainReadsOwnFirstAndWritesOwn) {
  pf::test::TempDir dir;
  writeAppDomain(dir);
  dir.write(std::string(kAddin) + ".plist",
            *pf::PlistCodec::encode(Value::dictionary({{"both", "addin"}})));
  const std::string appBefore = pf::test::readFile(dir / (std::string(kApp) + ".plist"));

  AppPreferences prefs(dir.path());
  prefs.redirect(kApp, kAddin);

  // Values: own domain first, then the application's.
  EXPECT_EQ(prefs.copyAppValue("both", kApp), Value("addin"));
  EXPECT_EQ(prefs.copyAppValue("onlyApp", kApp), Value("app text"));
  EXPECT_FALSE(prefs.copyAppValue("neither", kApp));

  // Booleans and integers asked with validity fall back too, reporting the read that
  // answered: the add-in sees the application's settings it has not changed itself.
  bool valid = false;
  EXPECT_EQ(prefs.getAppIntegerValue("appNumber", kApp, &valid), 5);
  EXPECT_TRUE(valid);
  valid = false;
  EXPECT_TRUE(prefs.getAppBooleanValue("appFlag", kApp, &valid));
  EXPECT_TRUE(valid);
  valid = true;
  EXPECT_EQ(prefs.getAppIntegerValue("neither", kApp, &valid), 0);
  EXPECT_FALSE(valid);
  valid = true;
  EXPECT_FALSE(prefs.getAppBooleanValue("neither", kApp, &valid));
  EXPECT_FALSE(valid);
  // Without a validity output they fall back like values.
  EXPECT_EQ(prefs.getAppIntegerValue("appNumber", kApp, nullptr), 5);
  EXPECT_TRUE(prefs.getAppBooleanValue("appFlag", kApp, nullptr));

  // Writes land in the own domain; the application's file is untouched.
  ASSERT_TRUE(prefs.writeAppValue("onlyApp", Value("changed"), kApp));
  ASSERT_TRUE(prefs.setAppValue("appNumber", Value(9), kApp));
  ASSERT_TRUE(prefs.appSynchronize(kApp));
  EXPECT_EQ(prefs.copyAppValue("onlyApp", kApp), Value("changed"));
  EXPECT_EQ(prefs.getAppIntegerValue("appNumber", kApp, &valid), 9);
  EXPECT_TRUE(valid);
  EXPECT_EQ(pf::test::readFile(dir / (std::string(kApp) + ".plist")), appBefore);
  AppPreferences plain(dir.path());
  EXPECT_EQ(plain.copyAppValue("onlyApp", kAddin), Value("changed"));
  EXPECT_EQ(plain.copyAppValue("onlyApp", kApp), Value("app text"));

  // Other domains pass through; ending the redirect restores plain access.
  EXPECT_FALSE(prefs.copyAppValue("both", "com.example.other"));
  prefs.redirect(kApp, "");
  EXPECT_EQ(prefs.copyAppValue("both", kApp), Value("app"));
}

TEST(AppPreferences, InstalledPreferencesAreCurrentUntilTheyGo) {
  pf::test::TempDir dir;
  auto before = AppPreferences::current();
  {
    pf::test::ScopedService<AppPreferences> scope(std::make_shared<AppPreferences>(dir.path()));
    EXPECT_EQ(AppPreferences::current()->folder(), dir.path());
  }
  EXPECT_EQ(AppPreferences::current(), before);
  // The default lives in the configuration folder of the environment.
  EXPECT_EQ(before->folder(), pf::PreferenceStore::defaultFolder());
}

}  // namespace
