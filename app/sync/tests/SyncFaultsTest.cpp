/*
 * Checks how a CSoapException becomes a result code and a message for the user, with exceptions
 * built by hand and no service running. TranslateSoapException returns the result and writes its
 * findings into the bag, and the message into the preferences as well. Tables of cases cover the
 * numeric code, the service's fault string and the limits that stopped a call. The cases of one
 * test share a bag, so each also runs against what the previous one left there.
 */
#include "app/sync/Sync/SyncFaults.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Ovalith/CBasePtr.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/test/TestRuntime.h"

namespace {

const std::wstring kCouldNotConnect =
    L"Refloom could not connect to the online sync service.\n\nThis may be due to a temporary "
    L"Internet or Server error. Please try again.";
const std::wstring kUnavailable =
    L"The online sync service is unavailable.\n\nThis online service or feature is not yet "
    L"publicly available.\n\nPlease try again later when it is.";

// The number is put in as signed decimal, so generic(-2) reads "(-2)".
std::wstring generic(int code) {
  return L"A \"Sync\" error has occurred (" + std::to_wstring(code) +
         L").\n\nConsult Refloom documentation or Help for more information.";
}

// Translation stores the last message in the preferences, so the test needs a home of its own.
// Runtime and home are declared before the bag, hence built before it and destroyed after it.
class SyncFaultsTest : public ::testing::Test {
 protected:
  std::wstring Text(const wchar_t* key) {
    std::wstring value;
    if (Transfer::GetString(*bag, key, value) != Transfer::errNone) return L"<none>";
    return value;
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  Ovalith::CBasePtr<Transfer::ITransferDetails> bag{
      Transfer::ITransferDetailsImp::CreateInstance()};
};

TEST_F(SyncFaultsTest, TransportCodesByKind) {
  struct Case {
    int code;
    Transfer::error result;
    std::wstring message;
  } cases[] = {
      {-1, Transfer::errConnect, kCouldNotConnect}, {1, Transfer::errConnect, kCouldNotConnect},
      {3, Transfer::errConnect, kCouldNotConnect},  {28, Transfer::errConnect, kCouldNotConnect},
      {29, Transfer::errConnect, kCouldNotConnect}, {13, Transfer::errUnavailable, kUnavailable},
      {39, Transfer::errUnavailable, kUnavailable}, {2, Transfer::errSync, generic(2)},
      {14, Transfer::errSync, generic(14)},         {6, Transfer::errSync, generic(6)},
      {20, Transfer::errSync, generic(20)},         {-2, Transfer::errSync, generic(-2)},
      {40, Transfer::errSync, generic(40)},         {407, Transfer::errSync, generic(407)},
      {10000, Transfer::errCancelled, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(
        OZWebSync::TranslateSoapException(CSoapException(c.code, "Server.x", "detail"), bag.get()),
        c.result);
    // The cancelled case comes last, after 407 has left its general text in the bag, so an empty
    // message here proves that the old one was overwritten.
    EXPECT_EQ(Text(Transfer::kMessage), c.message);
    EXPECT_EQ(
        std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncLastErrorMessage)),
        c.message);
    // Only a fault of the service leaves its code.
    EXPECT_EQ(Text(Transfer::kServerErrorCode), L"<none>");
  }
}

TEST_F(SyncFaultsTest, FaultsOfTheServiceByTheirCode) {
  struct Case {
    // The match is on the exact string, including case: "server.invalidGroupGuid" with a small s
    // falls through to errSync. The internalEmailException case gives errNone, yet its code and
    // text are still stored.
    const char* faultCode;
    Transfer::error result;
  } cases[] = {
      {"Server.invalidGroupGuid", Transfer::errRecoverySync},
      {"Server.invalidGroupSetGuid", Transfer::errRecoverySync},
      {"Server.invalidReferenceGuid", Transfer::errRecoverySync},
      {"Server.invalidResourceGuid", Transfer::errRecoverySync},
      {"Server.SharedLibrary.internalEmailException", Transfer::errNone},
      {"Server.SyncException.accessDenied", Transfer::errAccessDenied},
      {"Server.AuthenticationToken.registrationError", Transfer::errRegistration},
      {"Server.fileStorageLimitExceeded", Transfer::errStorageLimit},
      {"server.invalidGroupGuid", Transfer::errSync},
      {"Server.Authorization.InvalidSession", Transfer::errSync},
      {"", Transfer::errSync},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faultCode);
    EXPECT_EQ(
        OZWebSync::TranslateSoapException(
            CSoapException(12, c.faultCode, "Die Gruppe fehlt \xe2\x80\x94 sorry"), bag.get()),
        c.result);
    EXPECT_EQ(Text(Transfer::kServerErrorCode),
              std::wstring(c.faultCode, c.faultCode + std::strlen(c.faultCode)));
    // The description is UTF-8: the bytes e2 80 94 must arrive as the single character U+2014.
    EXPECT_EQ(Text(Transfer::kMessage), L"Die Gruppe fehlt \u2014 sorry");
  }
}

// What the transport saw of a misbehaving service is said in words, with the bound that
// acted (given as the description's number: bytes, or seconds).
TEST_F(SyncFaultsTest, WhatTheServiceDidIsSaidWithTheBoundThatActed) {
  const struct {
    int code;
    // The bound is text in bytes or seconds, and the message uses the larger unit: 33554432 /
    // 1048576 is 32 MB, 600 / 60 is 10 minutes, 14400 / 3600 is 4 hours, while 90 stays in
    // seconds.
    const char* bound;
    Transfer::error result;
    const wchar_t* words;
  } cases[] = {
      {10002, "33554432", Transfer::errSync,
       L"The online sync service sent an answer larger than 32 MB"},
      {10003, "90", Transfer::errConnect,
       L"answered too slowly: its answer was not complete after 90 seconds."},
      {10003, "600", Transfer::errConnect,
       L"answered too slowly: its answer was not complete after 10 minutes."},
      {10004, "14400", Transfer::errConnect,
       L"The sync was stopped after 4 hours: the online sync service answered too slowly."},
      {10005, "", Transfer::errConnect, L"The online sync service stopped answering"},
      {10006, "", Transfer::errSync, L"The online sync service answered with something unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(OZWebSync::TranslateSoapException(CSoapException(c.code, "", c.bound), bag.get()),
              c.result);
    EXPECT_NE(Text(Transfer::kMessage).find(c.words), std::wstring::npos)
        << pf::wideToUtf8Replacing(Text(Transfer::kMessage));
    // Some of these share errConnect with a failed connection, but the service was reached, so the
    // wording must not claim otherwise.
    EXPECT_EQ(Text(Transfer::kMessage).find(L"could not connect"), std::wstring::npos);
  }
}

TEST_F(SyncFaultsTest, AnEarlierFaultCodeStaysAfterAnotherKindOfError) {
  (void)OZWebSync::TranslateSoapException(CSoapException(12, "Server.x", "first"), bag.get());
  (void)OZWebSync::TranslateSoapException(CSoapException(28, "", ""), bag.get());
  // Code 28 neither sets nor clears the key, so a stored fault code may belong to an earlier
  // error. Whoever reads it has to go by the latest result as well.
  EXPECT_EQ(Text(Transfer::kServerErrorCode), L"Server.x");
}

}  // namespace
