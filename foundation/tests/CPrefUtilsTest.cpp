#include "foundation/CPHelpers2.0/CPrefUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/CPHelpers2.0/_CNativePrefs.h"
#include "foundation/tests/PreferenceTestSupport.h"

namespace {

using Ovalith::CP::CPrefUtils;
using pf::Value;
using prefs_test::keysOf;
using testing::ElementsAre;

class CPrefUtilsTest : public testing::Test {
 protected:
  prefs_test::Sandbox box;
};

TEST_F(CPrefUtilsTest, WritesTheStoredFormsUnderTheKeyAlone) {
  ASSERT_TRUE(CPrefUtils::write_bool(keysOf(L"flagText", L"Any"), true, true));
  ASSERT_TRUE(CPrefUtils::write_bool(keysOf(L"flagTextOff"), false, true));
  ASSERT_TRUE(CPrefUtils::write_bool(keysOf(L"flagNative"), true, false));
  ASSERT_TRUE(CPrefUtils::write_number(keysOf(L"number"), -2147483647 - 1));
  ASSERT_TRUE(CPrefUtils::write_string(keysOf(L"text"), L"caf\u00e9 \U0001F4DA", false));
  ASSERT_TRUE(CPrefUtils::write_list(keysOf(L"list"), {L"a", L"", L"\u20ac"}));
  ASSERT_TRUE(CPrefUtils::write_list(keysOf(L"empty"), {}));

  EXPECT_EQ(box.stored("flagText"), Value("1"));
  EXPECT_EQ(box.stored("flagTextOff"), Value("0"));
  EXPECT_EQ(box.stored("flagNative"), Value(true));
  EXPECT_EQ(box.stored("number"), Value(INT32_MIN));
  EXPECT_EQ(box.stored("text"), Value("caf\xC3\xA9 \xF0\x9F\x93\x9A"));
  EXPECT_EQ(box.stored("list"), Value::array({"a", "", "\xE2\x82\xAC"}));
  EXPECT_EQ(box.stored("empty"), Value::array());
  // Company, application and section select nothing for plain values.
  EXPECT_FALSE(box.stored("Any"));
}

TEST_F(CPrefUtilsTest, ReadsFollowTheStoredForms) {
  box.store("s1", "1");
  box.store("s0", "0");
  box.store("yes", "yes");
  box.store("boolTrue", true);
  box.store("int7", 7);
  box.store("text12", "12");
  box.store("huge", std::int64_t{1} << 40);
  box.store("word", "word");
  box.store("list", Value::array({"x"}));

  struct BoolCase {
    const wchar_t* key;
    bool def, stringForm, expected;
  };
  const BoolCase bools[] = {
      {L"s1", false, true, true},        {L"s0", true, true, false},
      {L"yes", true, true, false},        // any other text is false
      {L"boolTrue", false, true, false},  // not a text: the default
      {L"missing", true, true, true},    {L"boolTrue", false, false, true},
      {L"s1", false, false, true},       {L"word", true, false, true},  // unreadable: default
      {L"int7", false, false, true},
  };
  for (const auto& c : bools)
    EXPECT_EQ(CPrefUtils::read_bool(keysOf(c.key), c.def, c.stringForm), c.expected)
        << testing::PrintToString(std::wstring(c.key)) << " string form " << c.stringForm;

  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"int7"), -5), 7);
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"text12"), -5), 12);
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"huge"), -5), -5);  // beyond 32 bits
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"word"), -5), -5);
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"missing"), -5), -5);

  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"word"), L"def", false), L"word");
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"int7"), L"def", false), L"def");
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"list"), L"def", false), L"def");
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"missing"), nullptr, false), L"");
}

TEST_F(CPrefUtilsTest, ListsKeepOnlyTheirStrings) {
  std::vector<std::wstring> list{L"keep", L"me"};
  EXPECT_EQ(CPrefUtils::read_list(keysOf(L"missing"), list), 2u);
  EXPECT_THAT(list, ElementsAre(L"keep", L"me"));

  box.store("text", "x");
  EXPECT_EQ(CPrefUtils::read_list(keysOf(L"text"), list), 0u);
  EXPECT_TRUE(list.empty());

  box.store("mixed", Value::array({"a", 1, true, "b", Value::array({"c"})}));
  EXPECT_EQ(CPrefUtils::read_list(keysOf(L"mixed"), list), 2u);
  EXPECT_THAT(list, ElementsAre(L"a", L"b"));

  // Elements without a UTF-8 form are left out of a write.
  std::wstring lone(1, static_cast<wchar_t>(0xD800));
  ASSERT_TRUE(CPrefUtils::write_list(keysOf(L"written"), {L"one", lone, L"two"}));
  ASSERT_TRUE(CPrefUtils::write_list(keysOf(L"none"), {}));
  list = {L"old"};
  EXPECT_EQ(CPrefUtils::read_list(keysOf(L"written"), list), 2u);
  EXPECT_THAT(list, ElementsAre(L"one", L"two"));
  EXPECT_EQ(CPrefUtils::read_list(keysOf(L"none"), list), 0u);
}

TEST_F(CPrefUtilsTest, TheSameKeyInTwoSectionsIsOneValue) {
  ASSERT_TRUE(CPrefUtils::write_string(keysOf(L"shared", L"First"), L"v1", false));
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"shared", L"Second"), L"", false), L"v1");
  ASSERT_TRUE(CPrefUtils::write_string(keysOf(L"shared", L"Second"), L"v2", false));
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"shared", L"First"), L"", false), L"v2");
}

TEST_F(CPrefUtilsTest, AFailedSaveIsReportedAndChangesNothing) {
  ASSERT_TRUE(CPrefUtils::write_string(keysOf(L"text"), L"old", false));
  box.blockFolder();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CPrefUtils::write_string(keysOf(L"text"), L"private value", false));
  EXPECT_FALSE(CPrefUtils::write_bool(keysOf(L"flag"), true, true));
  EXPECT_FALSE(CPrefUtils::write_number(keysOf(L"n"), 3));
  EXPECT_FALSE(CPrefUtils::write_list(keysOf(L"l"), {L"x"}));
  std::string log = testing::internal::GetCapturedStderr();
  // The reason is logged with the key, never with the value.
  EXPECT_THAT(log, testing::HasSubstr("\"text\" was not saved"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("private value")));
  EXPECT_EQ(CPrefUtils::read_bool(keysOf(L"flag"), false, true), false);
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"n"), 9), 9);
}

TEST_F(CPrefUtilsTest, TextWithoutAUtf8FormIsRefused) {
  std::wstring bad = L"a";
  bad += static_cast<wchar_t>(0xDC00);
  EXPECT_FALSE(CPrefUtils::write_string(keysOf(L"text"), bad.c_str(), false));
  EXPECT_FALSE(CPrefUtils::write_string(keysOf(bad.c_str()), L"v", false));
  EXPECT_FALSE(box.stored("text"));
}

TEST_F(CPrefUtilsTest, SecretsAreKeychainItemsBySectionAndKey) {
  auto k = keysOf(L"SyncPassword");
  EXPECT_EQ(CPrefUtils::read_encrypted(k, L"def"), L"def");
  ASSERT_TRUE(CPrefUtils::write_encrypted(k, L"first"));
  ASSERT_TRUE(CPrefUtils::write_encrypted(k, L"p\u00e4ss \U0001F511"));
  EXPECT_EQ(box.keychain().itemCount(), 1u);
  auto item = box.keychain().passwordOf({"Preferences", "SyncPassword"});
  ASSERT_TRUE(item);
  EXPECT_EQ(item->view(), "p\xC3\xA4ss \xF0\x9F\x94\x91");  // UTF-8, no terminator
  EXPECT_EQ(CPrefUtils::read_encrypted(k, L"def"), L"p\u00e4ss \U0001F511");
  EXPECT_EQ(CPrefUtils::read_encrypted(keysOf(L"SyncPassword", L"Other"), L"def"), L"def");

  ASSERT_TRUE(CPrefUtils::write_encrypted(k, L""));
  EXPECT_EQ(CPrefUtils::read_encrypted(k, L"def"), L"");
  EXPECT_FALSE(std::filesystem::exists(box.file()));
}

TEST_F(CPrefUtilsTest, ARefusedSecretWriteThrowsTheStatusAndKeepsTheOldSecret) {
  auto k = keysOf(L"SyncPassword");
  ASSERT_TRUE(CPrefUtils::write_encrypted(k, L"old"));

  box.keychain().refuseWrites(pf::Keychain::kAuthFailed);
  try {
    CPrefUtils::write_encrypted(k, L"new");
    FAIL() << "no status thrown";
  } catch (int status) {
    EXPECT_EQ(status, -25293);
  }
  box.keychain().refuseWrites(std::nullopt);
  EXPECT_EQ(CPrefUtils::read_encrypted(k, L""), L"old");

  box.keychain().refuseLookups(pf::Keychain::kInteractionNotAllowed);
  EXPECT_THROW(CPrefUtils::write_encrypted(k, L"new"), int);
  EXPECT_EQ(CPrefUtils::read_encrypted(k, L"def"), L"def");
  box.keychain().refuseLookups(std::nullopt);
  EXPECT_EQ(CPrefUtils::read_encrypted(k, L""), L"old");
}

// Replacing a secret never removes the old item first: an add that then
// failed would lose it.
TEST_F(CPrefUtilsTest, ReplacingASecretNeverDependsOnAddingOneAgain) {
  auto k = keysOf(L"SyncPassword");
  ASSERT_TRUE(CPrefUtils::write_encrypted(k, L"old"));
  box.keychain().refuseAdds(pf::Keychain::kNotAvailable);
  EXPECT_TRUE(CPrefUtils::write_encrypted(k, L"new"));
  EXPECT_EQ(CPrefUtils::read_encrypted(k, L""), L"new");
  EXPECT_EQ(box.keychain().itemCount(), 1u);
  // A new item does need an add, and its refusal is thrown.
  EXPECT_THROW(CPrefUtils::write_encrypted(keysOf(L"Other"), L"x"), int);
  EXPECT_EQ(box.keychain().itemCount(), 1u);
}

TEST_F(CPrefUtilsTest, InsideTheAddinTheApplicationsDomainIsRedirected) {
  box.store("appText", "from app");
  box.store("appNumber", 5);
  box.store("appFlag", "1");
  const std::string appBefore = pf::test::readFile(box.file());

  Ovalith::CP::Private::_CNativePrefs::use_addin_domain(true);
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"appText"), L"", false), L"from app");
  EXPECT_TRUE(CPrefUtils::read_bool(keysOf(L"appFlag"), false, true));  // a text: falls back
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"appNumber"), -1), 5);      // falls back too
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"noNumber"), -1), -1);      // in neither: default
  ASSERT_TRUE(CPrefUtils::write_string(keysOf(L"appText"), L"from add-in", false));
  ASSERT_TRUE(CPrefUtils::write_number(keysOf(L"appNumber"), 6));
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"appText"), L"", false), L"from add-in");
  EXPECT_EQ(CPrefUtils::read_number(keysOf(L"appNumber"), -1), 6);
  EXPECT_EQ(box.stored("appText", prefs_test::kAddinDomain), Value("from add-in"));
  EXPECT_EQ(pf::test::readFile(box.file()), appBefore);

  Ovalith::CP::Private::_CNativePrefs::use_addin_domain(false);
  EXPECT_EQ(CPrefUtils::read_string(keysOf(L"appText"), L"", false), L"from app");
}

}  // namespace
