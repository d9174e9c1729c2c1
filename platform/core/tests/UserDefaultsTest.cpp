/*
 * Checks how preferences are looked up, converted, stored and registered. A read goes through the
 * application's own values, then the global domain, then the registered defaults, and takes the
 * first value found. Set values live in a preferences folder that other programs can read, while
 * registered ones belong to a UserDefaults object and are never expected in that folder. Each test
 * gets a temporary folder, so runs do not affect one another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "pf/AppPreferences.h"
#include "pf/UserDefaults.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  // The order of these members matters, since they are built from top to bottom and destroyed in
  // reverse. The preferences need the folder's path, and the defaults must come after the
  // preferences they are to use.
  pf::test::TestRuntime t;
  pf::test::TempDir dir{"refloom-defaults"};
  pf::test::ScopedPreferences prefs{dir / "prefs"};
  pf::UserDefaults defaults{"com.example.app"};
};

TEST_F(UserDefaultsTest, ApplicationDomainWinsOverGlobalOverRegistration) {
  // Key "a" is only registered, "b" is also global and "c" exists in all three domains, so each
  // read below shows a different domain winning.
  defaults.registerDefaults({{"a", pf::Value("registered")},
                             {"b", pf::Value("registered")},
                             {"c", pf::Value("registered")}});
  ASSERT_TRUE(
      prefs.preferences().writeAppValue("b", pf::Value("global"), pf::UserDefaults::GlobalDomain));
  ASSERT_TRUE(
      prefs.preferences().writeAppValue("c", pf::Value("global"), pf::UserDefaults::GlobalDomain));
  ASSERT_TRUE(defaults.setString("c", "application"));
  EXPECT_EQ(defaults.stringForKey("a"), "registered");
  EXPECT_EQ(defaults.stringForKey("b"), "global");
  EXPECT_EQ(defaults.stringForKey("c"), "application");
  EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);

  // Removing the application's value shows the next domain's again.
  defaults.removeObjectForKey("c");
  EXPECT_EQ(defaults.stringForKey("c"), "global");
  // A later registration replaces the earlier one of that key only.
  defaults.registerDefaults({{"a", pf::Value("again")}});
  EXPECT_EQ(defaults.stringForKey("a"), "again");
  // Still three keys: registering "a" again replaced its value and left "b" and "c" in place.
  EXPECT_EQ(defaults.registeredDefaults().size(), 3u);
}

TEST_F(UserDefaultsTest, TypedReadsConvertAsTheirKindsAllow) {
  struct Case {
    const char* name;
    pf::Value value;
    // Empty when the value has no text form, which differs from an empty text: pf::Value("") reads
    // as "", an array as nothing.
    std::optional<std::string> asString;
    std::int64_t asInteger;
    double asDouble;
    bool asBool;
  };
  // Numbers are read from the start of a text: "  12pt" skips the blanks, stops at "p" and gives
  // 12. "YES" has no number and reads as 0, yet it is true as a bool. Reals are cut toward zero,
  // so -2.5 gives -2.
  const Case cases[] = {
      {"text number", pf::Value("14.6"), "14.6", 14, 14.6, true},
      {"text with trailing words", pf::Value("  12pt"), "  12pt", 12, 12, true},
      {"text yes", pf::Value("YES"), "YES", 0, 0, true},
      {"text no", pf::Value("no"), "no", 0, 0, false},
      {"text zero", pf::Value("0"), "0", 0, 0, false},
      {"empty text", pf::Value(""), "", 0, 0, false},
      {"integer", pf::Value(42), "42", 42, 42, true},
      {"real", pf::Value(2.5), "2.5", 2, 2.5, true},
      {"negative real", pf::Value(-2.5), "-2.5", -2, -2.5, true},
      {"true", pf::Value(true), std::nullopt, 1, 1, true},
      {"array", pf::Value::array({pf::Value(1)}), std::nullopt, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round registers the same key again, so the value of the previous case is replaced.
    defaults.registerDefaults({{"k", c.value}});
    EXPECT_EQ(defaults.stringForKey("k"), c.asString);
    EXPECT_EQ(defaults.integerForKey("k"), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.asDouble);
    EXPECT_EQ(defaults.boolForKey("k"), c.asBool);
  }
  // The numeric and bool reads have no way to say "absent"; a missing key looks the same as a
  // stored 0 or false.
  EXPECT_EQ(defaults.integerForKey("missing"), 0);
  EXPECT_FALSE(defaults.boolForKey("missing"));
}

TEST_F(UserDefaultsTest, ContainersAreReadOnlyAsTheirKind) {
  defaults.registerDefaults({{"libs", pf::Value::array({pf::Value("/a.ozk"), pf::Value("/b.ozk")})},
                             {"mixed", pf::Value::array({pf::Value("x"), pf::Value(1)})},
                             {"dict", pf::Value::dictionary({{"w", pf::Value(3)}})}});
  // Asserted first because the next line dereferences the optional.
  ASSERT_TRUE(defaults.arrayForKey("libs"));
  EXPECT_EQ(defaults.arrayForKey("libs")->size(), 2u);
  EXPECT_EQ(defaults.stringArrayForKey("libs"), (std::vector<std::string>{"/a.ozk", "/b.ozk"}));
  // One element that is not text makes the whole read fail; the result is not a shortened list.
  EXPECT_EQ(defaults.stringArrayForKey("mixed"), std::nullopt);
  EXPECT_EQ(defaults.arrayForKey("dict"), std::nullopt);
  ASSERT_TRUE(defaults.dictionaryForKey("dict"));
  EXPECT_EQ(defaults.dictionaryForKey("dict")->at("w"), pf::Value(3));
  EXPECT_EQ(defaults.dictionaryForKey("libs"), std::nullopt);
}

TEST_F(UserDefaultsTest, SynchronizedValuesReachAnotherProgramAndComeBack) {
  ASSERT_TRUE(defaults.setInteger("prefLibraryActionSelected", 2));
  ASSERT_TRUE(defaults.setObject("DefaultLibraries", pf::Value::array({pf::Value("/x.ozk")})));
  // The values must be written out before the second AppPreferences object reads the folder.
  ASSERT_TRUE(defaults.synchronize());

  // A separate object on the same folder plays the other program, so what it sees can only have
  // come through the files.
  pf::AppPreferences otherProgram(dir / "prefs");
  auto v = otherProgram.copyAppValue("prefLibraryActionSelected", "com.example.app");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->integerValue(), 2);
  ASSERT_TRUE(otherProgram.writeAppValue("LastSaveDir", pf::Value("/srv"), "com.example.app"));
  // A value written by the other side is visible here without another call to synchronize.
  EXPECT_EQ(defaults.stringForKey("LastSaveDir"), "/srv");
}

TEST_F(UserDefaultsTest, ValuesWithoutAPropertyListFormAreRefused) {
  // A plain object cannot be expressed in a property list, so storing it must fail.
  struct Thing : pf::Object {};
  auto s = defaults.setObject("k", pf::Value(pf::make<Thing>()));
  EXPECT_FALSE(s);
  // The refused write leaves no trace under the key.
  EXPECT_EQ(defaults.objectForKey("k"), std::nullopt);
}

TEST_F(UserDefaultsTest, RegistersTheDictionaryOfAPropertyListFile) {
  auto good = dir.write("defaults.plist",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<plist version=\"1.0\"><dict>\n"
                        "<key>prefLibraryDisplayFontSize.v20</key><string>13</string>\n"
                        "<key>ShowDeleteDialog</key><true/>\n"
                        "</dict></plist>\n");
  ASSERT_TRUE(defaults.registerDefaultsFromFile(good));
  // The dot belongs to the key, which is looked up as a whole and not as a path into nested
  // dictionaries.
  EXPECT_EQ(defaults.stringForKey("prefLibraryDisplayFontSize.v20"), "13");
  EXPECT_TRUE(defaults.boolForKey("ShowDeleteDialog"));

  struct Case {
    const char* name;
    const char* text;  // null: no file
  };
  const Case bad[] = {
      {"missing file", nullptr},
      {"not a property list", "hello"},
      {"no dictionary", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // Without a text nothing is written, so the path names a file that does not exist.
    auto path = c.text ? dir.write("bad.plist", c.text) : dir / "absent.plist";
    // A new object for each case, so the check for an empty registration cannot be disturbed by
    // another case or by the fixture.
    pf::UserDefaults fresh("com.example.other");
    auto status = fresh.registerDefaultsFromFile(path);
    EXPECT_FALSE(status);
    // The message must name the file, or a failed registration could not be traced to its cause.
    EXPECT_NE(status.message.find(path.string()), std::string::npos) << status.message;
    EXPECT_TRUE(fresh.registeredDefaults().empty());
  }
}

TEST_F(UserDefaultsTest, StandardDefaultsBelongToTheRuntime) {
  pf::UserDefaults& a = pf::UserDefaults::standard();
  a.registerDefaults({{"k", pf::Value(1)}});
  // standardIfAny only reports an existing object, while standard() also creates one.
  EXPECT_EQ(pf::UserDefaults::standardIfAny(), &a);
  {
    // While it lives, the inner runtime is the current one and starts without standard defaults.
    // After the block the outer runtime is current again, with its registration intact.
    pf::test::TestRuntime inner;
    EXPECT_EQ(pf::UserDefaults::standardIfAny(), nullptr);
    EXPECT_EQ(pf::UserDefaults::standard().integerForKey("k"), 0);  // registration is per runtime
  }
  EXPECT_EQ(a.integerForKey("k"), 1);
}

}  // namespace
