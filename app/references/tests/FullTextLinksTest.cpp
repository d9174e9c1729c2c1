// Find Full Text's link values and link utilities: lists without duplicates, hosts of URLs
// and the repair of percent-encoding.
#include <gtest/gtest.h>

#include <string>

#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/FullTextUrl.h"

namespace {

// After the four insertions the list holds a, b, the empty URL and b again: the flag true puts an
// entry in front, false puts it at the end.
TEST(FullTextLinksTest, ListsKeepOrderAndAnswerForEmptyTexts) {
  FullTextUrlList list;
  list.Insert(FullTextUrl(L"https://b.example/", L"o", true, true), false);
  list.Insert(FullTextUrl(L"https://a.example/", L"", false, false), true);
  list.Insert(FullTextUrl(L"", L"", false, false), false);
  // Without a test first, a duplicate goes in.
  list.Insert(FullTextUrl(L"https://b.example/", L"", false, false), false);
  ASSERT_EQ(list.Count(), 4u);
  FullTextUrl out(L"x", L"y", true, true);
  EXPECT_TRUE(list.Get(0, out));
  EXPECT_EQ(out.url, L"https://a.example/");
  // A failed Get also resets the output. That is why out starts with every field set, so that a
  // value left over would show.
  EXPECT_FALSE(list.Get(9, out));
  EXPECT_TRUE(out.url.empty() && out.originUrl.empty() && !out.fromAbstractPage && !out.linkable);
  // An empty text is never in the list, though an entry's URL is empty.
  EXPECT_FALSE(list.IsInList(L""));
  EXPECT_FALSE(list.Remove(std::wstring()));
  // Removing by text takes the first match alone. What is left is a, the empty URL and b, so index
  // 1 is now the empty one.
  EXPECT_TRUE(list.Remove(L"https://b.example/"));
  ASSERT_TRUE(list.Get(1, out));
  EXPECT_TRUE(out.url.empty());
  EXPECT_FALSE(list.Update(3, out));
  // Index 3 is one past the end of the three entries. The explicit size type selects removal by
  // index over removal by text.
  EXPECT_FALSE(list.Remove(std::size_t{3}));
  EXPECT_TRUE(list.Remove(std::size_t{1}));
  EXPECT_EQ(list.Count(), 2u);
}

// The two flags after the list mean "in front" and "decode first". The last argument is a second
// list, which may be null, whose URLs are refused as well.
TEST(FullTextLinksTest, AddingDecodesWhenAskedAndRefusesDuplicates) {
  FullTextUrlList list, check;
  const FullTextUrl page(L"https://p.example/a", L"https://origin.example/", true, true);
  check.Insert(FullTextUrl(L"https://c.example/x", L"", false, false), false);
  EXPECT_TRUE(CFindFullTextEngine::AddLinkToList(
      FullTextUrl(L"https://a.example/x%2Fy%41", L"https://o/", true, false), list, false, true,
      &check));
  FullTextUrl out;
  ASSERT_TRUE(list.Get(0, out));
  // Only "%2F" was decoded; "%41" stays as it is, since a letter is not among the characters to be
  // restored.
  EXPECT_EQ(out.url, L"https://a.example/x/y%41");
  EXPECT_EQ(out.originUrl, L"https://o/");
  EXPECT_TRUE(out.fromAbstractPage);
  // Compared in its decoded form.
  EXPECT_FALSE(CFindFullTextEngine::AddLinkToList(
      FullTextUrl(L"https://a.example/x%2fy%41", L"", false, false), list, true, true, nullptr));
  // This URL is only in the check list and not in the list itself, yet that is enough to refuse
  // it.
  EXPECT_FALSE(CFindFullTextEngine::AddLinkToList(
      FullTextUrl(L"https://c.example/x", L"", false, false), list, true, false, &check));
  EXPECT_FALSE(CFindFullTextEngine::AddLinkToList(FullTextUrl(), list, true, false, nullptr));
  EXPECT_TRUE(CFindFullTextEngine::AddLinkToList(
      FullTextUrl(L"https://front.example/", L"", false, false), list, true, false, nullptr));
  ASSERT_TRUE(list.Get(0, out));
  EXPECT_EQ(out.url, L"https://front.example/");
  // A text takes the page link's origin and flags.
  EXPECT_TRUE(CFindFullTextEngine::AddLinkToList(L"https://d.example/", page, list));
  EXPECT_FALSE(CFindFullTextEngine::AddLinkToList(L"https://d.example/", page, list));
  EXPECT_FALSE(CFindFullTextEngine::AddLinkToList(L"", page, list));
  // The list is now the front link, the decoded one and d, so a link added as text went to the
  // end.
  ASSERT_TRUE(list.Get(2, out));
  EXPECT_EQ(out.originUrl, L"https://origin.example/");
  EXPECT_TRUE(out.fromAbstractPage && out.linkable);
}

TEST(FullTextLinksTest, PercentEncodingIsRepairedOnceAndOnlyWhereAsked) {
  // Decoding makes one pass: "%25" becomes "%", and the "2F" after it is not read again. A second
  // pass would turn the result into "/".
  std::wstring text = L"%252F";
  CFindFullTextEngine::PercentDecodeSpecificChars(text, L"%/");
  EXPECT_EQ(text, L"%2F");
  text = L"a%00b%2f%2";
  // The zero character is appended by itself because a wide literal would end at it. Even when
  // asked for, "%00" stays encoded, and the unfinished "%2" at the end is kept.
  CFindFullTextEngine::PercentDecodeSpecificChars(text, std::wstring(L"/") + L'\0');
  EXPECT_EQ(text, L"a%00b/%2");

  std::wstring out;
  // A '#' is encoded unless it follows '&', where it begins a character reference, or stands
  // first, where it is an anchor.
  CFindFullTextEngine::NormalizeFormLink(L"a#b&#c", out);
  EXPECT_EQ(out, L"a%23b&#c");
  CFindFullTextEngine::NormalizeFormLink(L"#top", out);
  EXPECT_EQ(out, L"#top");
  CFindFullTextEngine::CharToPercentEncoding(L' ', out);
  EXPECT_EQ(out, L"%20");
  // A character outside ASCII has no single-byte escape here, so the output is emptied and does
  // not keep the "%20" from before.
  CFindFullTextEngine::CharToPercentEncoding(L'\x00E9', out);
  EXPECT_TRUE(out.empty());

  text = L"a:b/c:d";
  // The search starts at index 2, so the colon at index 1 stays and the one at index 5 becomes
  // "%3A". A start past the end changes nothing and gives false.
  EXPECT_TRUE(CFindFullTextEngine::PercentEncodeSpecificChars(text, L":", 2));
  EXPECT_EQ(text, L"a:b/c%3Ad");
  EXPECT_FALSE(CFindFullTextEngine::PercentEncodeSpecificChars(text, L":", 40));

  // Existing escapes are decoded before the link is encoded again. This is why "%7E" ends as "~",
  // while a space becomes "%20" and U+00E9 becomes its two UTF-8 bytes, "%C3%A9".
  const struct {
    const wchar_t* in;
    const wchar_t* out;
    bool changed;
  } cases[] = {
      {L"https://a.example/x?y=1", L"https://a.example/x?y=1", false},
      {L"https://a.example/a b", L"https://a.example/a%20b", true},
      {L"https://a.example/caf\x00E9", L"https://a.example/caf%C3%A9", true},
      {L"https://a.example/%7Efile name", L"https://a.example/~file%20name", true},
      // Escapes that are not UTF-8 leave the link alone.
      {L"https://a.example/%FF x", L"https://a.example/%FF x", false},
  };
  for (const auto& c : cases) {
    std::wstring link = c.in;
    EXPECT_EQ(CFindFullTextEngine::Mac_AdjustLinkPercentEncoding(link), c.changed) << c.in;
    EXPECT_EQ(link, c.out) << c.in;
  }
}

TEST(FullTextLinksTest, HostsAreTakenFromUrls) {
  // The host keeps its case and loses its port. The slash flag adds a "/" at the end, so port 8443
  // with the flag gives "journals.example.org/".
  const struct {
    const wchar_t* url;
    bool slash;
    const wchar_t* host;
  } cases[] = {
      {L"https://Journals.Example.org/a/b?c", false, L"Journals.Example.org"},
      {L"https://journals.example.org:8443/a", true, L"journals.example.org/"},
      // Refused by the parser: cut before its path and parsed again.
      {L"https://journals.example.org/a b c", false, L"journals.example.org"},
      {L"mailto:someone@example.org", false, L""},
      {L"not a url", false, L""},
      {L"", false, L""},
  };
  for (const auto& c : cases) {
    // Starts with a leftover value, so the rows with an empty host also show that a failure clears
    // the output.
    std::wstring host = L"old";
    // The expected result follows from the table: the call succeeds exactly when the row names a
    // host.
    EXPECT_EQ(CFindFullTextEngine::GetHostFromUrl(c.url, host, c.slash), *c.host != 0) << c.url;
    EXPECT_EQ(host, c.host) << c.url;
  }
}

}  // namespace
