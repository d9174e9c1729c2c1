/*
 * Exercises the typed preference classes against a sandboxed store and keychain. A cast to the
 * value type makes an object read, and an assignment makes it save and answers whether that
 * worked. The tests look at both sides: what the object hands out, and what box.stored() or the
 * keychain holds afterwards. Order matters in them, since values planted with box.store() before
 * the first cast are seen, while later ones stay hidden behind the cache until Synch().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Common/CEncryptedPrefString.h"
#include "foundation/Common/CGlobalPrefBool.h"
#include "foundation/Common/CGlobalPrefString.h"
#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"
#include "foundation/tests/PreferenceTestSupport.h"

namespace {

using pf::Value;

// googletest builds a new fixture object for each test, so no test sees the Sandbox object of
// another.
class TypedPreferenceTest : public testing::Test {
 protected:
  prefs_test::Sandbox box;
};

TEST_F(TypedPreferenceTest, ReadOnFirstUseWrittenOnlyOnChange) {
  Common::CPrefString s(L"Preferences", L"s", L"def");
  Common::CPrefInt n(L"Preferences", L"n", 250);
  Common::CPrefBool b(L"Preferences", L"b", true);
  // Stored after construction, yet seen: nothing is read until first use.
  box.store("n", 7);

  // These casts are the first use. Nothing is stored for s and b, so they give their defaults, and
  // n gives the planted 7 instead of 250.
  EXPECT_STREQ(static_cast<const wchar_t*>(s), L"def");
  EXPECT_EQ(static_cast<int>(n), 7);
  EXPECT_TRUE(static_cast<bool>(b));
  // Falling back to a default must not save that default.
  EXPECT_FALSE(box.stored("s"));
  EXPECT_FALSE(box.stored("b"));

  // The same value again writes nothing.
  EXPECT_TRUE(s = L"def");
  EXPECT_TRUE(b = true);
  EXPECT_FALSE(std::filesystem::exists(box.file()) && box.stored("s"));
  EXPECT_FALSE(box.stored("b"));

  EXPECT_TRUE(s = L"new");
  EXPECT_TRUE(n = 8);
  EXPECT_TRUE(b = false);
  EXPECT_EQ(box.stored("s"), Value("new"));
  EXPECT_EQ(box.stored("n"), Value(8));
  EXPECT_EQ(box.stored("b"), Value("0"));

  // A cached value hides later changes by the other program until Synch.
  box.store("s", "from elsewhere");
  EXPECT_STREQ(static_cast<const wchar_t*>(s), L"new");
  s.Synch();
  EXPECT_STREQ(static_cast<const wchar_t*>(s), L"from elsewhere");
}

// Empty text and -1 are not held like other values: the next cast goes back to the store without a
// Synch(), unlike "new" in the test above.
TEST_F(TypedPreferenceTest, EmptyTextAndMinusOneAreReadAgainAtEveryUse) {
  Common::CPrefString s(L"Preferences", L"s", L"");
  Common::CPrefInt n(L"Preferences", L"n", -1);
  EXPECT_STREQ(static_cast<const wchar_t*>(s), L"");
  EXPECT_EQ(static_cast<int>(n), -1);
  box.store("s", "later");
  box.store("n", 3);
  EXPECT_STREQ(static_cast<const wchar_t*>(s), L"later");
  EXPECT_EQ(static_cast<int>(n), 3);
}

// Of the stored texts here "1" alone reads as true. "true" and "YES" read as false even though
// their default is true, so the default does not stand in for text that is present.
TEST_F(TypedPreferenceTest, BooleansAreTheText1) {
  struct Case {
    const char* key;
    Value stored;
    bool def, expected;
  } cases[] = {
      {"one", "1", false, true},       {"zero", "0", true, false},
      {"text", "true", true, false},   {"yes", "YES", true, false},
      {"native", true, false, false},  // no text: the default
      {"nativeDef", true, true, true},
  };
  for (const auto& c : cases)
    box.store(c.key, c.stored);
  for (const auto& c : cases) {
    std::wstring key(c.key, c.key + std::strlen(c.key));
    Common::CPrefBool b(L"Preferences", key.c_str(), c.def);
    EXPECT_EQ(static_cast<bool>(b), c.expected) << c.key;
  }
}

TEST_F(TypedPreferenceTest, GlobalVariantsBehaveLikeTheirBases) {
  Common::CGlobalPrefString gs(L"Common", L"Preferences", L"gs", L"d", L"x", L"y");
  Common::CGlobalPrefBool gb(L"20", L"", L"gb", true);
  EXPECT_STREQ(static_cast<const wchar_t*>(gs), L"d");
  EXPECT_TRUE(static_cast<bool>(gb));
  EXPECT_TRUE(gs = L"v");
  EXPECT_TRUE(gb = false);
  EXPECT_EQ(box.stored("gs"), Value("v"));
  EXPECT_EQ(box.stored("gb"), Value("0"));
  // Starts non-empty so that the clearing done by the failing call is visible.
  std::wstring out = L"x";
  EXPECT_FALSE(gs.GetGlobalDefault(L"a", L"b", L"c", L"d", L"e", out));
  EXPECT_TRUE(out.empty());
}

TEST_F(TypedPreferenceTest, SetDefaultChangesLaterReadsOnly) {
  Common::CPrefString s(L"Preferences", L"s", L"one");
  Common::CPrefBool b(L"Preferences", L"b", false);
  s.SetDefault(L"two");
  b.SetDefault(true);
  EXPECT_STREQ(static_cast<const wchar_t*>(s), L"two");
  EXPECT_TRUE(static_cast<bool>(b));
  EXPECT_FALSE(std::filesystem::exists(box.file()));
}

// A save that fails is reported and the cache keeps the value the store has.
TEST_F(TypedPreferenceTest, AFailedSaveLeavesTheCachedValue) {
  Common::CPrefString s(L"Preferences", L"s", L"def");
  Common::CPrefInt n(L"Preferences", L"n", 1);
  Common::CPrefBool b(L"Preferences", L"b", false);
  // One save must succeed before the folder is blocked, so that s caches something other than its
  // default.
  ASSERT_TRUE(s = L"saved");
  box.blockFolder();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s = L"lost");
  EXPECT_FALSE(n = 2);
  EXPECT_FALSE(b = true);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(static_cast<const wchar_t*>(s), L"saved");
  EXPECT_EQ(static_cast<int>(n), 1);
  EXPECT_FALSE(static_cast<bool>(b));
}

TEST_F(TypedPreferenceTest, ARefusedSecretThrowsAndKeepsTheCachedValue) {
  Common::CEncryptedPrefString p(L"Preferences", L"SyncPassword", L"");
  ASSERT_TRUE(p = L"old secret");
  box.keychain().refuseWrites(pf::Keychain::kAuthFailed);
  // A refused keychain write surfaces as a thrown int, not as the false that a plain preference
  // returns.
  EXPECT_THROW(p = L"new secret", int);
  EXPECT_STREQ(static_cast<const wchar_t*>(p), L"old secret");
  box.keychain().refuseWrites(std::nullopt);
  // Rereads from the keychain, which shows that the old secret survived there too and not just in
  // the cache.
  p.Synch();
  EXPECT_STREQ(static_cast<const wchar_t*>(p), L"old secret");

  // Reached through its base, it still goes to the keychain.
  Common::CPrefString& base = p;
  ASSERT_TRUE(base = L"via base");
  EXPECT_EQ(box.keychain().passwordOf({"Preferences", "SyncPassword"})->view(), "via base");
  EXPECT_FALSE(std::filesystem::exists(box.file()));
}

}  // namespace
