/*
 * Checks the error value on its own, with no service or SOAP context. Tables of cases cover the
 * user's message and the sign-in test; the rest covers which codes are raised and how null texts
 * are held.
 */
#include "formats/webcall/error/CSoapException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CSoapExceptionTest, MessageIsTheDescriptionAloneForAFaultAndPrefixedOtherwise) {
  // Only code 12 drops the prefix. With an empty description the prefix still ends in its carriage
  // return, as in "Soap error: 28\r". In the last case a two-byte character is cut off after its
  // first byte, which gives one U+FFFD.
  struct Case {
    std::int32_t code;
    const char* description;
    std::wstring message;
  } cases[] = {
      {12, "Caf\xc3\xa9 is closed", L"Caf\u00e9 is closed"},
      {1, "", L"Soap error: 1\r"},
      {28, "", L"Soap error: 28\r"},
      {-1, "end of file", L"Soap error: -1\rend of file"},
      {407, "Proxy", L"Soap error: 407\rProxy"},
      // What is no UTF-8 shows as U+FFFD; the rest of the text is kept.
      {12, "bad \xff byte", L"bad \uFFFD byte"},
      {29, "bad \xc3", L"Soap error: 29\rbad \uFFFD"},
  };
  for (const Case& c : cases) {
    CSoapException e(c.code, "Server.any", c.description);
    EXPECT_EQ(e.GetErrorMessage(), c.message) << c.code << " " << c.description;
  }
}

TEST(CSoapExceptionTest, AuthorizationFailuresAreFaultsNamingASessionOrSignIn) {
  // Each refused case breaks one condition: a code other than 12, different letter case, another
  // authorization word, or no fault code at all.
  struct Case {
    std::int32_t code;
    const char* faultCode;
    bool failure;
  } cases[] = {
      {12, "Server.Authorization.InvalidSession", true},
      {12, "ns2:Server.Authorization.InvalidLogin because of more words", true},
      {29, "Server.Authorization.InvalidLogin", false},
      {12, "server.authorization.invalidsession", false},
      {12, "Server.Authorization.Expired", false},
      {12, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSoapException(c.code, c.faultCode, "").IsAuthorizationFailure(), c.failure)
        << c.code << " " << c.faultCode;
}

TEST(CSoapExceptionTest, FailSoapErrorRaisesEveryCodeButZero) {
  EXPECT_NO_THROW(FailSoapError(SoapError::kNone, "Server.x", "text"));
  try {
    FailSoapError(SoapError::kCancelled, "", "");
    // Reached only if nothing was thrown; FAIL records the failure and returns from the test.
    FAIL() << "no exception";
  } catch (const CSoapException& e) {
    EXPECT_EQ(e.GetErrorCode(), 10000);
    EXPECT_EQ(e.GetFaultCode(), "");
    EXPECT_EQ(e.GetDescription(), "");
  }
  try {
    FailSoapError(SoapError::kFault, "Server.invalidGroupGuid", "No such group");
    FAIL() << "no exception";
  } catch (const CSoapException& e) {
    // The copy is checked, not the caught object, because closures carry copies of the error to
    // the main queue.
    const CSoapException copy = e;
    EXPECT_EQ(copy.GetErrorCode(), 12);
    EXPECT_EQ(copy.GetFaultCode(), "Server.invalidGroupGuid");
    EXPECT_EQ(copy.GetDescription(), "No such group");
  }
}

TEST(CSoapExceptionTest, NullTextsAreEmpty) {
  CSoapException e(6, nullptr, nullptr);
  EXPECT_EQ(e.GetFaultCode(), "");
  EXPECT_EQ(e.GetDescription(), "");
}

}  // namespace
