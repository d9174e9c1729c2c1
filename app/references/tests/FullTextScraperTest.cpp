// The scraper: URL functions, and links cut out of pages by tags, attributes, containers,
// delimiters, regions and forms, values keeping their case.
#include <gtest/gtest.h>

#include <string>

#include "app/references/FindFullText/CFullTextScraper.h"
#include "app/references/FindFullText/ScrapingRules.h"

namespace {

using Scraper = CFullTextScraper;
using Tag = ScrapingRules::LinkSignature::LinkSignatureTag;
using Container = ScrapingRules::LinkSignature::LinkElementTags;

// A page and its search text.
struct Page {
  // By the time search is built, text has been moved from, so search copies the member page and is
  // then lowered in place. Signatures are matched in search, while values are cut from page, which
  // is how a value such as Files/Paper.PDF keeps its case.
  explicit Page(std::string text) : page(std::move(text)), search(page) {
    ScrapingRules::ToLower(search);
  }
  // The order of these two matters: members are initialised as declared, and search reads page.
  std::string page, search;
};

// Keeps the order of the texts, because a test that needs an exclude tag sets that flag afterwards
// on the returned list by index.
Scraper::SigTags tags(std::initializer_list<const char*> texts) {
  Scraper::SigTags out;
  for (const char* t : texts)
    out.push_back(Tag{t, false, false});
  return out;
}

TEST(FullTextScraperTest, UrlFunctions) {
  // Something must stand before "://", in either case, and a hyphen is allowed in it.
  for (const wchar_t* yes : {L"http://a.example/", L"HTTPS://a.example", L"x-y://z"})
    EXPECT_TRUE(Scraper::ContainsSchema(yes)) << yes;
  // Refused are an empty scheme, a colon without the two slashes, a space or question mark ahead
  // of "://", a bare path and empty text.
  for (const wchar_t* no :
       {L"://a.example", L"mailto:a@example.org", L"a b://c", L"a?b://c", L"/path", L""})
    EXPECT_FALSE(Scraper::ContainsSchema(no)) << no;

  std::wstring host, path;
  // Without a slash after the host there is nothing to split at, so the call fails and host stays
  // empty.
  EXPECT_FALSE(Scraper::SplitURL(L"https://a.example", host, path));
  EXPECT_TRUE(host.empty());
  // The slash that ends the host belongs to neither part, so a URL that stops there succeeds with
  // an empty path.
  EXPECT_TRUE(Scraper::SplitURL(L"https://a.example/", host, path));
  EXPECT_EQ(host, L"a.example");
  EXPECT_TRUE(path.empty());
  // The query stays attached to the path.
  EXPECT_TRUE(Scraper::SplitURL(L"https://a.example/x/y?q=1", host, path));
  EXPECT_EQ(path, L"x/y?q=1");
  // An empty host is a failure even though a path follows it.
  EXPECT_FALSE(Scraper::SplitURL(L"https:///x", host, path));

  // Decoding is a single pass: "a&amp;lt;b" becomes "a&lt;b", and the "&lt;" this produces is not
  // decoded again. Names are matched with their case, so "&AMP;" stays. "&nbsp;", "&#0;", the
  // zero-padded "&#x00041;" and the malformed "&#12a;" also stay as written.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
    // The expected return value: true if at least one entity was replaced.
    bool replaced;
  } entities[] = {
      {L"a&amp;lt;b", L"a&lt;b", true},
      {L"&#65;&#x41;&#X41;", L"AAA", true},
      {L"&#0;&nbsp;&AMP;&#x00041;", L"&#0;&nbsp;&AMP;&#x00041;", false},
      {L"a & b", L"a & b", false},
      {L"&quot;&apos;&gt;", L"\"'>", true},
      {L"&#12a;", L"&#12a;", false},
  };
  for (const auto& c : entities) {
    std::wstring text = c.in;
    EXPECT_EQ(Scraper::DecodeHtmlEntities(text), c.replaced) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
  // Text made only of white space is trimmed to nothing.
  std::wstring blank = L" \t\r\n";
  Scraper::TrimWhiteSpace(blank);
  EXPECT_TRUE(blank.empty());
  // The newline at the end goes, but a no-break space is not trimmed. It therefore also shields
  // the ordinary space before it.
  std::wstring padded = L"\t x \x00A0\n";
  Scraper::TrimWhiteSpace(padded);
  EXPECT_EQ(padded, L"x \x00A0");

  std::wstring out;
  // The last segment c.html is dropped, ".." climbs out of b, and the blank in the name is escaped
  // as %20.
  EXPECT_TRUE(Scraper::CombineURL(L"https://a.example/b/c.html", L"../d e.pdf", out));
  EXPECT_EQ(out, L"https://a.example/d%20e.pdf");
  // A failure clears out, which still holds the result of the call before.
  EXPECT_FALSE(Scraper::CombineURL(L"not a base", L"x", out));
  EXPECT_TRUE(out.empty());
}

TEST(FullTextScraperTest, AttributesOfTags) {
  // The rows fix what counts as an attribute. Blanks around the equals sign are not accepted, an
  // unquoted value stops at a blank or at the end of the tag, and data-href does not pass for
  // href. An "a" needs its closing tag; meta, input and frame do not, and link is accepted here
  // only when it closes itself with "/>".
  const struct {
    const char* page;
    const char* tag;
    const char* attr;
    const wchar_t* value;  // empty: none
  } cases[] = {
      {"<p><A HREF=\"Files/Paper.PDF\">x</A>", "a", "href", L"Files/Paper.PDF"},
      {"<a href = \"x.pdf\">x</a>", "a", "href", L""},
      {"<a href=x.pdf title=t>x</a>", "a", "href", L"x.pdf"},
      {"<a data-href=\"x.pdf\">x</a>", "a", "href", L""},
      {"<a href=\"\">x</a>", "a", "href", L""},
      {"<a href=\"x.pdf\">no close tag", "a", "href", L""},
      {"<meta name=\"pdf\" content=\"y.pdf\">", "meta", "content", L"y.pdf"},
      {"<input content='z.pdf'>", "input", "content", L"z.pdf"},
      {"<frame content=f.pdf>", "frame", "content", L"f.pdf"},
      {"<link content=\"l.pdf\"/>", "link", "content", L"l.pdf"},
      {"<link content=\"l.pdf\">", "link", "content", L""},
      // A '>' after a '<' inside the tag does not end it.
      {"<a title=\"<b>\" href=\"q.pdf\">x</a>", "a", "href", L"q.pdf"},
      // Not the requested tag, nor inside a tag at all.
      {"<abbr href=\"x\">x</abbr>", "a", "href", L""},
      {"text href=\"x\" <a>y</a>", "a", "href", L""},
  };
  for (const auto& c : cases) {
    const Page page(c.page);
    // Starts with a stale value, so that a miss has to clear it to pass the comparison with an
    // empty string.
    std::wstring value = L"old";
    int position = 0;
    // The attribute's own name is the one signature tag, so it anchors the search. The closing
    // false leaves the link as the page writes it instead of resolving it against the URL passed.
    const bool found =
        Scraper::GetAttributeFromTagAndSigs(page.search, page.page, L"https://a.example/", c.tag,
                                            c.attr, tags({c.attr}), {}, value, position, false);
    // An empty expected value stands for a miss, so an attribute that is present but empty, as in
    // href="", counts as not found.
    EXPECT_EQ(found, *c.value != 0) << c.page;
    EXPECT_EQ(value, c.value) << c.page;
    // A miss leaves the position at the end of the search text.
    if (!found) {
      EXPECT_EQ(position, static_cast<int>(page.search.size())) << c.page;
    }
  }
  // Further signature tags must lie inside the element; an exclude tag must not.
  const Page page("<a href=\"1.pdf\">Abstract</a><a href=\"2.pdf\">Full text PDF</a>");
  std::wstring value;
  int position = 0;
  // "pdf<" is matched in the lowered text, where the second element ends in "full text pdf</a>".
  // The first holds only "1.pdf" followed by a quote, so it is passed over. The closing true makes
  // the result absolute.
  EXPECT_TRUE(Scraper::GetAttributeFromTagAndSigs(page.search, page.page, L"https://a.example/",
                                                  "a", "href", tags({"href", "pdf<"}), {}, value,
                                                  position, true));
  EXPECT_EQ(value, L"https://a.example/2.pdf");
  // The first element's text is "abstract" once lowered, so excluding that word leaves 2.pdf.
  Scraper::SigTags excluded = tags({"href", "abstract"});
  excluded[1].exclude = true;
  position = 0;
  EXPECT_TRUE(Scraper::GetAttributeFromTagAndSigs(page.search, page.page, L"https://a.example/",
                                                  "a", "href", excluded, {}, value, position,
                                                  false));
  EXPECT_EQ(value, L"2.pdf");
  // An exclude tag cannot anchor the search.
  excluded[0].exclude = true;
  // With nothing but exclude tags the call fails before it moves the position. 5 stays 5, where an
  // ordinary miss would have set it to the end of the text.
  position = 5;
  EXPECT_FALSE(Scraper::GetAttributeFromTagAndSigs(page.search, page.page, L"", "a", "href",
                                                   excluded, {}, value, position, false));
  EXPECT_EQ(position, 5);
}

TEST(FullTextScraperTest, ContainersAndTheBaseElement) {
  const Page page(
      "<div class=\"nav\"><a href=\"nav.pdf\">n</a></div>"
      "<div class=\"main\"><a href=\"main.pdf\">m</a></div>");
  // Matches a div containing "main", which the nav div does not, so only the link in the second
  // div qualifies.
  Container main;
  main.element = "div";
  main.ruleTags.tags = tags({"main"});
  FullTextUrlList list;
  // The URL ends in a slash, so a relative name resolves inside /x/.
  const FullTextUrl pageLink(L"https://a.example/x/", L"", false, false);
  ASSERT_TRUE(Scraper::FindTagAttribLinks(page.search, page.page, pageLink, "a", "href",
                                          tags({"href"}), {main}, list, true, true));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Links()[0].url, L"https://a.example/x/main.pdf");
  // The same container now rules links out instead of in. The list is reused, and nav.pdf at index
  // 0 shows that a call replaces its earlier content.
  main.exclude = true;
  ASSERT_TRUE(Scraper::FindTagAttribLinks(page.search, page.page, pageLink, "a", "href",
                                          tags({"href"}), {main}, list, true, true));
  EXPECT_EQ(list.Links()[0].url, L"https://a.example/x/nav.pdf");

  // A base element counts only if it lies in the head, closes itself, holds an absolute URL and is
  // the only one. In the other rows f.pdf resolves against the page's own URL.
  const struct {
    const char* page;
    const wchar_t* resolved;
  } bases[] = {
      {"<head><base href=\"https://b.example/d/\"/></head><a href=\"f.pdf\">x</a>",
       L"https://b.example/d/f.pdf"},
      {"<head><base href=\"https://b.example/d/\"></head><a href=\"f.pdf\">x</a>",
       L"https://a.example/x/f.pdf"},
      {"<head><base href=\"/d/\"/></head><a href=\"f.pdf\">x</a>", L"https://a.example/x/f.pdf"},
      {"<head><base href=\"https://b.example/\"/><base href=\"https://c.example/\"/></head>"
       "<a href=\"f.pdf\">x</a>",
       L"https://a.example/x/f.pdf"},
      {"<base href=\"https://b.example/d/\"/><a href=\"f.pdf\">x</a>",
       L"https://a.example/x/f.pdf"},
  };
  for (const auto& c : bases) {
    const Page based(c.page);
    std::wstring url = L"f.pdf";
    // Ignoring the base element is not a failure: the call succeeds for each row.
    EXPECT_TRUE(Scraper::ResolveRelativeUrl(url, pageLink.url, based.search, based.page)) << c.page;
    EXPECT_EQ(url, c.resolved) << c.page;
  }
}

TEST(FullTextScraperTest, OneLinkUnlessManyAreAllowed) {
  // Links found on the page take over the origin URL and the abstract page flag given here.
  const FullTextUrl pageLink(L"https://a.example/", L"https://start.example/", true, true);
  const Page same("<a href=\"x.pdf\">1</a><a href=\"x.pdf\">2</a>");
  FullTextUrlList list;
  // An arbitrary start, to show that the call overwrites it: one past the page's length on
  // success, -1 when it refuses.
  int position = 7;
  // Two anchors with the same target make one link, so they pass although only one link is
  // allowed.
  EXPECT_TRUE(Scraper::FindTagAttribLinks(same.search, same.page, pageLink, "a", "href",
                                          tags({"href"}), {}, list, false, true, &position));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Links()[0].originUrl, L"https://start.example/");
  EXPECT_TRUE(list.Links()[0].fromAbstractPage);
  EXPECT_EQ(position, static_cast<int>(same.page.size()) + 1);
  const Page two("<a href=\"x.pdf\">1</a><a href=\"y.pdf\">2</a>");
  // Two different targets leave no single answer, so the call refuses instead of taking the first.
  EXPECT_FALSE(Scraper::FindTagAttribLinks(two.search, two.page, pageLink, "a", "href",
                                           tags({"href"}), {}, list, false, true, &position));
  EXPECT_EQ(position, -1);
  EXPECT_TRUE(Scraper::FindTagAttribLinks(two.search, two.page, pageLink, "a", "href",
                                          tags({"href"}), {}, list, true, true));
  EXPECT_EQ(list.Count(), 2u);
  std::wstring value;
  // The same rule with a plain string as the result: repeats agree, different targets fail.
  EXPECT_TRUE(Scraper::FindUniqueTagAttrib(same.search, same.page, pageLink, "a", "href",
                                           tags({"href"}), {}, value, false));
  EXPECT_FALSE(Scraper::FindUniqueTagAttrib(two.search, two.page, pageLink, "a", "href",
                                            tags({"href"}), {}, value, false));
}

TEST(FullTextScraperTest, DelimitedStringsAndRegions) {
  const Page page("<script>open('Paper.pdf');</script><script>x('Paper.pdf')</script>");
  std::wstring url;
  int position = 0;
  const Page quoted("x = 'Paper.pdf'; y");
  position = 0;
  // Each number is the length of the string before it. The value thus starts 5 characters after
  // the start of "x = '", right behind the quote, and the position ends 1 past the closing quote,
  // at 15.
  ASSERT_TRUE(Scraper::GetUrlFromDelimitingStrings(
      quoted.search, quoted.page, L"https://a.example/d/", "x = '", 5, "'", 1, url, position));
  EXPECT_EQ(url, L"https://a.example/d/Paper.pdf");
  EXPECT_EQ(position, static_cast<int>(quoted.page.find("';")) + 1);

  // "('" occurs twice but yields Paper.pdf both times, so the string still counts as unique.
  EXPECT_TRUE(Scraper::FindUniqueDelimitedString(page.search, page.page, L"https://a.example/",
                                                 tags({"script"}), "('", 2, "'", 1, url));
  EXPECT_EQ(url, L"https://a.example/Paper.pdf");
  const Page twoUrls("('a.pdf') ('b.pdf')");
  // a.pdf and b.pdf disagree, so the call fails and clears the URL left by the previous one.
  EXPECT_FALSE(Scraper::FindUniqueDelimitedString(twoUrls.search, twoUrls.page,
                                                  L"https://a.example/", {}, "('", 2, "'", 1, url));
  EXPECT_TRUE(url.empty());
  // Offsets that lead back before the start string still end.
  Scraper::FindUniqueDelimitedString(twoUrls.search, twoUrls.page, L"https://a.example/", {}, "('",
                                     -3, "", 2, url);

  const FullTextUrl pageLink(L"https://a.example/", L"", false, false);
  FullTextUrlList list;
  const Page region(
      "<a href=\"0.pdf\">0</a><!--start--><a href=\"1.pdf\">1</a><a href=\"2.pdf\">2</a>"
      "<!--end--><a href=\"3.pdf\">3</a>");
  // Only the anchors between the markers are taken, in page order; 0.pdf and 3.pdf lie outside.
  ASSERT_TRUE(Scraper::GetAllUrlsBetweenTags(region.search, region.page, pageLink, "<!--start-->",
                                             "<!--end-->", "a", "href", list));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Links()[1].url, L"https://a.example/2.pdf");
  // Each marker must occur exactly once, with the end after the start. The rows break this by a
  // second start, by the wrong order and by a second end.
  for (const char* bad : {"<p><!--start--><!--start--><a href=\"1\">1</a><!--end-->",
                          "<p><!--end--><!--start--><a href=\"1\">1</a>",
                          "<p><!--start--><a href=\"1\">1</a><!--end--><!--end-->"}) {
    const Page badRegion(bad);
    EXPECT_FALSE(Scraper::GetAllUrlsBetweenTags(badRegion.search, badRegion.page, pageLink,
                                                "<!--start-->", "<!--end-->", "a", "href", list))
        << bad;
  }
  // A quoted value that runs past the end marker ends the search (it once repeated for ever).
  const Page runOn(
      "a <a href=\"x</head>.pdf\">PDF</a></div><form action=\"get\"><input name=\"id\" "
      "valueput name=\"id\" value=\"7\"/><input type=\"submit\"/></form><script>open(' "
      "href=\"x.pdfipt></body></html>");
  // The result is not checked: what counts is that the call returns, with no more than one link.
  Scraper::GetAllUrlsBetweenTags(runOn.search, runOn.page, pageLink, "('", "'", "a", "href", list);
  EXPECT_LE(list.Count(), 1u);
}

TEST(FullTextScraperTest, FormsBecomeLinks) {
  const Page page(
      "<html><form method=\"post\" action=\"../get/Paper\">"
      "<input name=\"id\" value=\"7\"/><input type=\"hidden\" name=\"t\" value=\"pdf\"/>"
      "<input name=\"q\" value=\"a&amp;b=c#d\"/>"
      "<input type=\"submit\" value=\"Get\"/></form></html>");
  const FullTextUrl pageLink(L"https://a.example/x/y.html", L"", false, false);
  FullTextUrlList list;
  // The submit input picks the form; the link is then built from the form's action and its named
  // fields in page order. The submit button has no name and adds no parameter, and a form with
  // method post is turned into a link as well.
  ASSERT_TRUE(Scraper::GetUrlsForForms(page.search, page.page, pageLink, "input", "type",
                                       tags({"submit"}), list));
  // For the last field, "a&amp;b=c#d" is first decoded to "a&b=c#d" and then escaped to
  // "a%26b%3Dc%23d". The action "../get/Paper" resolves from /x/ to /get/Paper with its capital
  // kept.
  ASSERT_EQ(list.Count(), 1u);
  // A field's text is escaped: it cannot add parameters or cut the link.
  EXPECT_EQ(list.Links()[0].url, L"https://a.example/get/Paper?id=7&t=pdf&q=a%26b%3Dc%23d");
}

}  // namespace
