/*
 * Checks how add-in settings are read and written across two preference domains, the add-in's own
 * and the application's. Put and Stored go straight to the stores in a temporary directory, while
 * the preference objects under test work on the same stores from above. So each test can prepare
 * one side and inspect the other: which domain a write reached, which one a read came from, and in
 * what text form a value is kept.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/wt/AddinPrefs.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

constexpr const char* kAppDomain = "com.PellhamOvalith.Refloom";

class AddinPrefsTest : public ::testing::Test {
 protected:
  // The switch reaches beyond this object, so the destructor has to turn it back for tests that
  // run later.
  AddinPrefsTest() { Refloom::UseAddinPreferenceDomain(true); }
  ~AddinPrefsTest() override { Refloom::UseAddinPreferenceDomain(false); }

  std::optional<pf::Value> Stored(const char* key, const char* domain) {
    return prefs_.preferences().store(domain).copyValue(key);
  }
  void Put(const char* key, pf::Value value, const char* domain) {
    // A failed ASSERT leaves only Put, not the calling test, though the test still counts as
    // failed.
    ASSERT_TRUE(prefs_.preferences().store(domain).setValue(key, std::move(value)).ok());
    ASSERT_TRUE(prefs_.preferences().store(domain).synchronize().ok());
  }

  // The order of these members matters: prefs_ takes its path from dir_, so the directory must be
  // built first and removed last.
  pf::test::TestRuntime runtime_;
  pf::test::TempDir dir_;
  pf::test::ScopedPreferences prefs_{dir_.path()};
};

TEST_F(AddinPrefsTest, WritesLandInTheAddinDomainAndReadsFallBack) {
  Put("DefaultOutputStyle", pf::Value("Numbered"), kAppDomain);
  {
    // The scope ends this object before the stores are inspected; the later one starts afresh and
    // has to find Vancouver in storage.
    OZPrefs prefs;
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(prefs.DefaultOutputStyle)), L"Numbered");
    prefs.DefaultOutputStyle = L"Vancouver";
  }
  EXPECT_EQ(Stored("DefaultOutputStyle", Refloom::kAddinPreferenceDomain)->stringValue(),
            "Vancouver");
  EXPECT_EQ(Stored("DefaultOutputStyle", kAppDomain)->stringValue(), "Numbered");
  OZPrefs again;
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(again.DefaultOutputStyle)), L"Vancouver");

  // Booleans are the strings "1" and "0"; anything else reads false.
  Put("AutoBringToFront", pf::Value("yes"), kAppDomain);
  EXPECT_FALSE(static_cast<bool>(OZPrefs().AutoBringToFront));
  OZPrefs hide;
  hide.HideFieldCodes = false;
  // The object is still alive here, so the assignment itself must have stored the value, not the
  // destructor.
  EXPECT_EQ(Stored("HideFieldCodes", Refloom::kAddinPreferenceDomain)->stringValue(), "0");
}

TEST_F(AddinPrefsTest, NumbersTheAddinHasNotSetComeFromTheApplication) {
  // Stored as numbers (not the string form), read with their validity.
  Put("ScanInterval", pf::Value(120), kAppDomain);
  EXPECT_EQ(static_cast<int>(OZPrefs().ScanInterval), 120);
  EXPECT_FALSE(Stored("ScanInterval", Refloom::kAddinPreferenceDomain))
      << "a value in range is read, not copied";
  Put("ScanInterval", pf::Value(45), Refloom::kAddinPreferenceDomain);
  EXPECT_EQ(static_cast<int>(OZPrefs().ScanInterval), 45) << "the add-in's own value wins";
  // Absent from both: the default.
  EXPECT_EQ(static_cast<int>(OZPrefs().ResetFigurePositions), 0);
}

TEST_F(AddinPrefsTest, ScanIntervalIsKeptInRange) {
  struct Case {
    int stored;
    int read;
    bool written;
  };
  // 0 is raised to 1 and 5000 lowered to 3600, and the corrected number is stored back; 30 is in
  // range and stays.
  for (const Case& c : {Case{0, 1, true}, Case{5000, 3600, true}, Case{30, 30, false}}) {
    Put("ScanInterval", pf::Value(std::int64_t{c.stored}), Refloom::kAddinPreferenceDomain);
    const auto before = std::filesystem::last_write_time(
        dir_.path() / (std::string(Refloom::kAddinPreferenceDomain) + ".plist"));
    OZPrefs prefs;
    EXPECT_EQ(static_cast<int>(prefs.ScanInterval), c.read) << c.stored;
    EXPECT_EQ(Stored("ScanInterval", Refloom::kAddinPreferenceDomain)->integerValue(), c.read);
    const auto after = std::filesystem::last_write_time(
        dir_.path() / (std::string(Refloom::kAddinPreferenceDomain) + ".plist"));
    // For the two corrected rows c.stored != c.read already makes the left side true. The file
    // time decides only for 30, where reading must not touch the file.
    EXPECT_EQ(after != before || c.stored != c.read, c.written) << c.stored;
  }
}

TEST_F(AddinPrefsTest, KeyBindings) {
  OZKeyboardPrefs keys;
  EXPECT_EQ(keys.GetHotKey(3), (Refloom::HotKey{49, 4096, 4608, 0}));
  EXPECT_EQ(keys.GetHotKey(12), (Refloom::HotKey{57, 4096, 6400, 0}));
  // Slots without a binding give the empty HotKey, and so does a negative index.
  EXPECT_EQ(keys.GetHotKey(14), Refloom::HotKey{});
  EXPECT_EQ(keys.GetHotKey(-1), Refloom::HotKey{});
  EXPECT_EQ(keys.GetHotKey(11), Refloom::HotKey{});

  // Stored as text; a change of the key code alone is stored too.
  keys.At(3) = Refloom::HotKey{50, 4096, 9999, 0};
  EXPECT_EQ(Stored("RefloomInsertCit", Refloom::kAddinPreferenceDomain)->stringValue(),
            "50 4096 9999 0000");
  keys.At(3) = Refloom::HotKey{50, 4096, 4864, 0};
  EXPECT_EQ(Stored("RefloomInsertCit", Refloom::kAddinPreferenceDomain)->stringValue(),
            "50 4096 4864 0000");
  // Numbers missing at the end of the text are read as 0.
  EXPECT_EQ(Refloom::CProfileHotKey::Parse(L"7 256"), (Refloom::HotKey{7, 256, 0, 0}));
  EXPECT_EQ(Refloom::CProfileHotKey::Format({5, 0, 0, 0}), L"05 0000 0000 0000");
}

TEST_F(AddinPrefsTest, ProfileValues) {
  Refloom::CProfileInt number(L"S", L"Number", 7);
  EXPECT_EQ(static_cast<int>(number), 7);
  number = 12;
  Refloom::CProfileInt reread(L"S", L"Number", 7);
  EXPECT_EQ(static_cast<int>(reread), 12);
  Put("Garbage", pf::Value("abc"), kAppDomain);
  // The key is present, so its unreadable text gives 0; the default 5 is for absent keys only. The
  // section S is no part of the stored key.
  EXPECT_EQ(static_cast<int>(Refloom::CProfileInt(L"S", L"Garbage", 5)), 0);

  Put("Flag", pf::Value("0"), kAppDomain);
  EXPECT_FALSE(static_cast<bool>(Refloom::CProfileBool(L"S", L"Flag", true)));
  EXPECT_TRUE(static_cast<bool>(Refloom::CProfileBool(L"S", L"Absent", true)));

  Refloom::CProfileBinary blob(L"S", L"Blob", 2);
  blob.Commit({0x00, 0xAB, 0x7F});
  // The index 2 becomes a three-digit suffix of the key, and each byte two hex digits, so the
  // leading zero byte survives.
  EXPECT_EQ(Stored("Blob(002)", Refloom::kAddinPreferenceDomain)->stringValue(), "data=00AB7F");
  EXPECT_EQ(Refloom::CProfileBinary(L"S", L"Blob", 2).Bytes(),
            (std::vector<std::uint8_t>{0x00, 0xAB, 0x7F}));
  // An odd digit at the end is ignored, never read past.
  EXPECT_EQ(Refloom::CProfileBinary::Decode(L"data=0A1"), (std::vector<std::uint8_t>{0x0A}));
  EXPECT_EQ(Refloom::CProfileBinary::Decode(L"F"), std::vector<std::uint8_t>{});

  std::vector<std::wstring> list{L"x"};
  // A failed read leaves the caller's list as it was, while the successful one below replaces x
  // and does not append to it.
  EXPECT_FALSE(Refloom::ReadProfile(L"Recent", list));
  EXPECT_EQ(list, std::vector<std::wstring>{L"x"});
  EXPECT_TRUE(Refloom::WriteProfile(L"Recent", {L"a", L"b"}));
  EXPECT_TRUE(Refloom::ReadProfile(L"Recent", list));
  EXPECT_EQ(list, (std::vector<std::wstring>{L"a", L"b"}));
}

}  // namespace
