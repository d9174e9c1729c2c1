/*
 * Checks URL parsing, the conversion between file paths and file URLs, percent coding and the
 * resolution of relative references. Failure shows as an empty optional, so results are asserted
 * before they are used where a bad one would spoil later checks. Components are expected in their
 * encoded form; only filePath and percentDecode give decoded text.
 */
#include "pf/Url.h"

#include <gtest/gtest.h>

using pf::Url;

TEST(Url, ParsingFollowsTheGrammar) {
  // The scheme is lowered, but host() returns the whole authority, with user and port, and the
  // path keeps its %20. The query runs to the "#", so a slash inside it is ordinary text.
  auto u = Url::parse("HTTPS://user@example.org:8080/a%20b/c?q=1&r=/x#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->host(), "user@example.org:8080");
  EXPECT_EQ(u->path(), "/a%20b/c");
  EXPECT_EQ(u->query(), "q=1&r=/x");
  EXPECT_EQ(u->fragment(), "frag");
  EXPECT_TRUE(Url::parse("mailto:someone@example.org"));
  EXPECT_TRUE(Url::parse("file:///"));
  // Among the refused texts are a scheme that starts with a digit, raw spaces, a percent sign
  // without two hex digits, and characters that would have to be encoded first.
  for (const char* bad : {"", "no scheme", "1http://x", "http://a b/", "http://x/%zz",
                          "http://x/%4", "http://x/caf\xC3\xA9", "http://x/<tag>", ":x"})
    EXPECT_FALSE(Url::parse(bad)) << bad;
}

TEST(Url, FileUrlsRoundTrip) {
  const struct {
    const char* path;
    bool folder;
    const char* url;
  } cases[] = {
      {"/a/b c", false, "file:///a/b%20c"},
      {"/a/b c", true, "file:///a/b%20c/"},
      {"/caf\xC3\xA9/#1?", false, "file:///caf%C3%A9/%231%3F"},
      {"/", true, "file:///"},
      {"/x/", true, "file:///x/"},
      {"/100%", false, "file:///100%25"},
  };
  // The folder flag adds a closing slash only if the path has none, so "/x/" does not become
  // "/x//". Characters such as "#", "?" and "%" are encoded, since they would otherwise change how
  // the URL is read.
  for (const auto& c : cases) {
    auto u = Url::fromFilePath(c.path, c.folder);
    ASSERT_TRUE(u) << c.path;
    EXPECT_EQ(u->text(), c.url);
    // filePath drops closing slashes, so "/x/" comes back as "/x". The loop stops at one character
    // to keep the root "/".
    std::string expected = c.path;
    while (expected.size() > 1 && expected.back() == '/')
      expected.pop_back();
    EXPECT_EQ(u->filePath(), expected);
  }
  EXPECT_FALSE(Url::fromFilePath("relative", false));
  // The length of 4 keeps the NUL in the path, which must be refused; the encoded form %00 is
  // refused below as well.
  EXPECT_FALSE(Url::fromFilePath(std::string("/a\0b", 4), false));
  // The host localhost means this machine, like an empty host. With another host or another scheme
  // there is no local path.
  EXPECT_EQ(Url::parse("file://localhost/x")->filePath(), "/x");
  EXPECT_FALSE(Url::parse("file://server/x")->filePath());
  EXPECT_FALSE(Url::parse("http://x/y")->filePath());
  EXPECT_FALSE(Url::parse("file:///a%00b")->filePath());
}

TEST(Url, PercentCoding) {
  // The second argument lists characters to leave as they are; here the slash stays while the
  // space becomes %20.
  EXPECT_EQ(Url::percentEncode("a b/c", "/"), "a%20b/c");
  EXPECT_EQ(Url::percentDecode("a%20b%2Fc"), "a b/c");
  EXPECT_FALSE(Url::percentDecode("bad%2"));
  EXPECT_FALSE(Url::percentDecode("bad%g0"));
}

// The normal and abnormal examples of RFC 3986, section 5.4.
TEST(Url, ReferencesResolveAsTheStandardsExamplesDo) {
  // The last segment "d;p" is dropped before a relative path is joined: "../g" gives /b/c/../g and
  // so /b/g. Surplus ".." steps stop at the root, and dots in a query or fragment are left alone.
  const auto base = Url::parse("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  const struct {
    const char* reference;
    const char* result;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& c : cases) {
    const auto resolved = base->resolve(c.reference);
    // The empty reference is a valid case too: it yields the base, so it must not be taken for a
    // failure.
    ASSERT_TRUE(resolved) << c.reference;
    EXPECT_EQ(resolved->text(), c.result) << c.reference;
  }
  // What the grammar refuses stays refused after resolution.
  EXPECT_FALSE(base->resolve("a b"));
  EXPECT_FALSE(base->resolve("caf\xC3\xA9"));
  // Unlike host(), hostName() leaves out user, port and the brackets of an IPv6 address, and it
  // keeps the case as written.
  EXPECT_EQ(Url::parse("https://u:p@Host.example:8443/x")->hostName(), "Host.example");
  EXPECT_EQ(Url::parse("http://[::1]:80/")->hostName(), "::1");
}
