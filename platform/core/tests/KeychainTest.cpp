/*
 * Holds keychains to one contract: an item is addressed by server, account and port, and each call
 * answers with a status code. The in-memory keychain runs the full life of an item and can be told
 * to refuse, which shows that a refusal leaves stored data alone. The Secret Service keychain is
 * tested only for its failures, with no service to reach and with malformed addresses. One test
 * covers how the current keychain is chosen: an installed one first, then the default.
 */
#include "pf/Keychain.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "pf/Runtime.h"
#include "pf/SecretServiceKeychain.h"
#include "pf/test/MemoryKeychain.h"

namespace {

using pf::InternetPasswordItem;
using pf::Keychain;
using pf::SecretString;

// Server first, then account; the port is left at its default.
const InternetPasswordItem kItem{"Preferences", "SyncPassword"};

// The life of one item, as every keychain must run it.
void runRoundTrip(Keychain& k) {
  // The initial text is a marker: a failed lookup must not write to the output.
  SecretString out("untouched");
  ASSERT_EQ(k.findInternetPassword(kItem, &out), Keychain::kItemNotFound);
  EXPECT_EQ(out.view(), "untouched");
  // Update does not create a missing item; that is left to add.
  EXPECT_EQ(k.updateInternetPassword(kItem, SecretString("x")), Keychain::kItemNotFound);
  EXPECT_EQ(k.deleteInternetPassword(kItem), Keychain::kItemNotFound);

  ASSERT_EQ(k.addInternetPassword(kItem, SecretString("p\xC3\xA4ss")), Keychain::kSuccess);
  // A duplicate add must not overwrite, which the lookup after it confirms by finding the first
  // password.
  EXPECT_EQ(k.addInternetPassword(kItem, SecretString("other")), Keychain::kDuplicateItem);
  ASSERT_EQ(k.findInternetPassword(kItem, &out), Keychain::kSuccess);
  EXPECT_EQ(out.view(), "p\xC3\xA4ss");
  // A null output asks only whether the item exists.
  EXPECT_EQ(k.findInternetPassword(kItem, nullptr), Keychain::kSuccess);

  // Server and account both address the item; the other combinations are other items.
  EXPECT_EQ(k.findInternetPassword({"SyncPassword", "Preferences"}, nullptr),
            Keychain::kItemNotFound);
  EXPECT_EQ(k.findInternetPassword({"Preferences", "SyncUserName"}, nullptr),
            Keychain::kItemNotFound);
  // Same server and account, but the port is part of the address too.
  InternetPasswordItem otherPort = kItem;
  otherPort.port = 8080;
  EXPECT_EQ(k.findInternetPassword(otherPort, nullptr), Keychain::kItemNotFound);

  // An empty password is still a stored item: the lookup succeeds and returns empty text, unlike
  // kItemNotFound.
  ASSERT_EQ(k.updateInternetPassword(kItem, SecretString("")), Keychain::kSuccess);
  ASSERT_EQ(k.findInternetPassword(kItem, &out), Keychain::kSuccess);
  EXPECT_TRUE(out.empty());

  // Leaves the keychain as it was found, so the caller can check that nothing remains.
  ASSERT_EQ(k.deleteInternetPassword(kItem), Keychain::kSuccess);
  EXPECT_EQ(k.findInternetPassword(kItem, nullptr), Keychain::kItemNotFound);
}

TEST(MemoryKeychain, RoundTrip) {
  pf::test::MemoryKeychain k;
  runRoundTrip(k);
  EXPECT_EQ(k.itemCount(), 0u);
}

TEST(MemoryKeychain, RefusalsChangeNothing) {
  pf::test::MemoryKeychain k;
  ASSERT_EQ(k.addInternetPassword(kItem, SecretString("old")), Keychain::kSuccess);
  // From here each write answers with this code, while the stored item stays readable through
  // passwordOf.
  k.refuseWrites(Keychain::kAuthFailed);
  EXPECT_EQ(k.updateInternetPassword(kItem, SecretString("new")), Keychain::kAuthFailed);
  EXPECT_EQ(k.deleteInternetPassword(kItem), Keychain::kAuthFailed);
  EXPECT_EQ(k.addInternetPassword({"s", "a"}, SecretString("new")), Keychain::kAuthFailed);
  EXPECT_EQ(k.passwordOf(kItem)->view(), "old");
  EXPECT_EQ(k.itemCount(), 1u);

  // Lifts the refusal of writes, so that the lookup refusal is tested by itself.
  k.refuseWrites(std::nullopt);
  k.refuseLookups(Keychain::kInteractionNotAllowed);
  SecretString out;
  EXPECT_EQ(k.findInternetPassword(kItem, &out), Keychain::kInteractionNotAllowed);
  EXPECT_TRUE(out.empty());
}

TEST(Keychain, InstalledKeychainIsCurrentUntilItGoes) {
  auto before = Keychain::current();
  {
    pf::test::MemoryKeychain::Installed memory;
    // Compares addresses: the current keychain is this very object, not a copy.
    EXPECT_EQ(Keychain::current().get(), &*memory);
    ASSERT_EQ(Keychain::current()->addInternetPassword(kItem, SecretString("v")),
              Keychain::kSuccess);
    EXPECT_EQ(memory->itemCount(), 1u);
  }
  EXPECT_EQ(Keychain::current(), before);
  // No keychain is registered as a service now, so what current() returns next is the fallback.
  EXPECT_EQ(pf::Runtime::current().service<Keychain>(), nullptr);
  // With nothing installed, the default is the Secret Service.
  EXPECT_NE(dynamic_cast<pf::SecretServiceKeychain*>(Keychain::current().get()), nullptr);
}

TEST(SecretServiceKeychain, WithoutAServiceEveryCallFailsCleanly) {
  // A bus address that leads nowhere: each call must answer, not hang or crash.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/refloom-test-bus", 1);
  ::unsetenv("DISPLAY");
  // Built after the environment is set, so it cannot have picked up a working bus. The changed
  // variables stay in force for the rest of the process.
  pf::SecretServiceKeychain k;
  SecretString out("untouched");
  EXPECT_EQ(k.findInternetPassword(kItem, &out), Keychain::kNotAvailable);
  EXPECT_EQ(out.view(), "untouched");
  EXPECT_EQ(k.addInternetPassword(kItem, SecretString("v")), Keychain::kNotAvailable);
  EXPECT_EQ(k.updateInternetPassword(kItem, SecretString("v")), Keychain::kNotAvailable);
  EXPECT_EQ(k.deleteInternetPassword(kItem), Keychain::kNotAvailable);
}

TEST(SecretServiceKeychain, RefusesAddressesThatAreNotText) {
  pf::SecretServiceKeychain k;
  // The byte 0xFF cannot occur in UTF-8.
  EXPECT_EQ(k.findInternetPassword({"bad\xFF", "a"}, nullptr), Keychain::kParameterError);
  // The explicit length keeps the zero byte inside the string; without it the text would end after
  // "a".
  EXPECT_EQ(k.addInternetPassword({"s", std::string("a\0b", 3)}, SecretString("v")),
            Keychain::kParameterError);
}

}  // namespace
