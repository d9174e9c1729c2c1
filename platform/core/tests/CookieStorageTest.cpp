/*
 * Drives a cookie store through Set-Cookie style headers and checks which later URLs get the
 * cookie back. Each check goes the same way: a header is stored for one URL, then the Cookie value
 * is built for another and compared as text, so matching, order and expiry all show in one string.
 * Time comes from a settable clock instead of the system, which lets a test expire cookies without
 * waiting. That clock is shared by the tests here, so a test that moves it has to put it back.
 */
#include "pf/CookieStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pf::CookieStorage;
using pf::Url;

namespace {

// Mutable and shared by the tests in this process; as UTC it is 22:13:20 on that day, which the
// Expires dates below are measured against.
std::time_t gNow = 1'700'000'000;  // 14 November 2023
std::time_t testNow() {
  return gNow;
}

}  // namespace

struct CookieStorageTest : ::testing::Test {
  CookieStorageTest() { store.setClockForTesting(testNow); }

  // Returns whether the store kept the cookie. The parse result is dereferenced unchecked, so the
  // URL must be one that parses.
  bool set(const char* url, const char* header) {
    return store.setCookieFromHeader(*Url::parse(url), header);
  }
  std::string sent(const char* url) const {
    return CookieStorage::headerValue(store.cookiesForUrl(*Url::parse(url)));
  }

  CookieStorage store;
};

// Where a cookie may be kept, and where it is sent afterwards.
TEST_F(CookieStorageTest, CookiesGoOnlyWhereTheirDomainPathAndSchemeAllow) {
  // For a refused header both URL lists are empty, and the return value of set() is the whole
  // check.
  struct Case {
    const char* setBy;
    const char* header;
    bool kept;
    std::vector<const char*> sentTo, notSentTo;
  };
  // The first row has no Path or Domain: the path defaults to the directory /a, so /a/x matches
  // but /ab does not, and only the exact host gets it, whatever its letter case. A Domain must
  // cover the setting host on a label boundary, so xpress.example is no match for press.example. A
  // single label passes only as the host itself (localhost), and an IP address has no parent
  // domains, so 0.0.1 is refused.
  const Case cases[] = {
      {"http://www.press.example/a/b",
       "s=1",
       true,
       {"http://www.press.example/a/", "http://WWW.Press.example/a/x"},
       {"http://press.example/a/", "http://sub.www.press.example/a/", "http://www.press.example/",
        "http://www.press.example/ab"}},
      {"http://www.press.example/",
       "s=1; Domain=.Press.Example; Path=/",
       true,
       {"http://press.example/", "http://other.press.example/x"},
       {"http://press.example.org/", "http://xpress.example/"}},
      {"http://www.press.example/", "s=1; Domain=other.example", false, {}, {}},
      {"http://www.press.example/", "s=1; Domain=www.press.example.org", false, {}, {}},
      {"http://www.press.example/", "s=1; Domain=example", false, {}, {}},
      {"http://localhost/", "s=1; Domain=localhost", true, {"http://localhost/"}, {}},
      {"http://127.0.0.1/", "s=1; Domain=0.0.1", false, {}, {}},
      {"https://press.example/",
       "s=1; Secure; Path=/",
       true,
       {"https://press.example/x"},
       {"http://press.example/x"}},
      {"http://press.example/", "s=1; Secure", false, {}, {}},
      {"http://press.example/", "noequals", false, {}, {}},
      {"http://press.example/", "=v", false, {}, {}},
      {"http://press.example/", "s=1\r\nX-Injected: 1", false, {}, {}},
      {"ftp://press.example/", "s=1", false, {}, {}},
      {"http://press.example/", "s=1; Max-Age=60; Path=/", true, {"http://press.example/"}, {}},
      {"http://press.example/",
       "s=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT",
       true,
       {},
       {"http://press.example/"}},
  };
  for (const Case& c : cases) {
    // Without this a cookie kept by an earlier row could be sent in a later one.
    store.clear();
    EXPECT_EQ(set(c.setBy, c.header), c.kept) << c.header;
    for (const char* url : c.sentTo)
      EXPECT_EQ(sent(url), "s=1") << c.header << " to " << url;
    for (const char* url : c.notSentTo)
      EXPECT_EQ(sent(url), "") << c.header << " to " << url;
  }
}

TEST_F(CookieStorageTest, ALaterCookieReplacesExpiresOrOrdersAfterTheOthers) {
  ASSERT_TRUE(set("http://press.example/", "a=1; Path=/"));
  ASSERT_TRUE(set("http://press.example/", "b=2; Path=/"));
  ASSERT_TRUE(set("http://press.example/", "c=3; Path=/docs"));
  // The longer path goes first although c was set last; a and b have equal paths and keep the
  // order they were set in.
  EXPECT_EQ(sent("http://press.example/docs/x"), "c=3; a=1; b=2");
  // Same name, domain and path: replaced in its place.
  ASSERT_TRUE(set("http://press.example/", "a=9; Path=/"));
  EXPECT_EQ(sent("http://press.example/"), "a=9; b=2");
  // Expired by an age or a date in the past, and by time passing.
  ASSERT_TRUE(set("http://press.example/", "a=0; Path=/; Max-Age=0"));
  // The dashed date form has to be understood as well as the one with spaces.
  ASSERT_TRUE(set("http://press.example/", "b=0; Path=/; Expires=Thu, 01-Jan-1970 00:00:01 GMT"));
  EXPECT_EQ(sent("http://press.example/"), "");
  ASSERT_TRUE(set("http://press.example/", "d=4; Path=/; Max-Age=100"));
  ASSERT_TRUE(set("http://press.example/", "e=5; Path=/; Expires=Tue, 14 Nov 2023 23:14:00 GMT"));
  EXPECT_EQ(sent("http://press.example/"), "d=4; e=5");
  // d lived 100 seconds and is now one second past its end; e ends at 23:14:00, 3640 seconds after
  // the start.
  gNow += 101;
  EXPECT_EQ(sent("http://press.example/"), "e=5");
  // 3701 seconds after the start, so past the 3640 of e.
  gNow += 3600;
  EXPECT_EQ(sent("http://press.example/"), "");
  // Undoes both steps, 101 + 3600, for the tests that run after this one.
  gNow -= 3701;
}

TEST_F(CookieStorageTest, AServerCannotGrowTheStoreWithoutBound) {
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(set("http://press.example/", ("n" + std::to_string(i) + "=v; Path=/").c_str()));
  const auto kept = store.cookiesForUrl(*Url::parse("http://press.example/"));
  // Every one of the 60 was accepted when set; the limit of 50 per site is kept by dropping n0 to
  // n9.
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.front().name, "n10");  // the oldest went first
  // An oversized cookie is refused outright, not shortened.
  EXPECT_FALSE(set("http://press.example/", ("big=" + std::string(5000, 'x')).c_str()));
}
