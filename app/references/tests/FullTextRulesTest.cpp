// The full-text rules: a document is taken only when every section loads; host keys,
// query helpers, filters and the signatures they select.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/references/FindFullText/FFTSigFilter.h"
#include "app/references/FindFullText/ScrapingRules.h"

namespace {

// A complete rules document; `edit` replaces one text of it.
std::string rulesDocument(const std::string& from = {}, const std::string& to = {}) {
  // The raw string needs its own delimiter because the text holds a parenthesis followed by a
  // quote, as in subquery-suffix. Entries meant to be dropped stand among the good ones. Spacing
  // counts too, since tests replace exact pieces, one of them across a line break.
  std::string xml = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<fulltext-rules>
 <services>
  <service order="3" type="DOI"/>
  <service order="1" type="Orvik Links"/>
  <service order="1" type="PubMed ELink"/>
  <service order="2" type="doi"/>
  <service order="4" type="PubMed PMID ESearch"/>
 </services>
 <domain-access>
  <excluded-domains><host-filter text="Blocked.Example/"/><host-filter text=""/></excluded-domains>
  <unrestricted-domains><host-filter text="open.example"/></unrestricted-domains>
  <restricted-domains generic-query-delay="1500" same-task-query-delay="0" query-delay-override="3600000">
   <domain-access-rule order="2" domain="slow.example/" generic-query-delay="5000" same-task-query-delay="1000" query-delay-override="0"/>
   <domain-access-rule order="1" domain="journals.example" generic-query-delay="2000" same-task-query-delay="2000" query-delay-override="2000"/>
  </restricted-domains>
  <proxy-tags>
   <proxy-prefixes><proxy-prefix order="1" text="px."/></proxy-prefixes>
   <proxy-tlds><proxy-tld order="1" text="tld"/></proxy-tlds>
   <proxy-alt-tlds-list>
    <proxy-alt-tlds order="1" separator="-"><proxy-tld order="1" text="com"/></proxy-alt-tlds>
   </proxy-alt-tlds-list>
  </proxy-tags>
 </domain-access>
 <openurl>
  <getopenurl-result-format percent-encoded-chars=":/" query-start-tag="?" query-end-tag="#"/>
  <resolvers>
   <resolver order="1" type="xml" name="campus resolver">
    <query-adjustments><query-adjustment order="1"><filter type="url" where="anywhere" text="rft_id="/>
     <query-adjustment-item order="1" search-string="rft_id=" insert-after-string="info:"/>
     <query-adjustment-item order="0" search-string="x" delete-search-string="true"/>
     <query-adjustment-item order="2" seek-mode="seek-to-end" search-string="x" insert-after-string="y"/>
     <query-adjustment-item order="3" search-string="x"/></query-adjustment></query-adjustments>
    <responses><response order="1" test-query="/answer/@kind" test-result="full text" links-query="//link/@href">
     <filter type="content" text="&lt;answer"/></response></responses>
   </resolver>
  </resolvers>
  <excluded-resolvers><host-filter text="Old.Resolver.example"/></excluded-resolvers>
 </openurl>
 <doi>
  <query-url prefix="https://doi.example/" suffix=""/>
  <field-labels>
   <leading-field-labels><field-label order="1" text="doi:"/></leading-field-labels>
   <trailing-field-labels><field-label order="1" text="[doi]"/></trailing-field-labels>
  </field-labels>
 </doi>
 <pubmed>
  <batch-query max-records="20"/>
  <elink>
   <query-url prefix="https://eutils.example/elink?id=" subquery-connector=","/>
   <pubmed-central-hosts><host-filter text="PMC.example"/></pubmed-central-hosts>
   <pmid-hosts><host-filter text="pubmed.example"/></pmid-hosts>
   <elink-response>
    <elink-linktype query="llinks">
     <elink-element type="url" name="Url"/><elink-element type="attribute" name="Attribute"/>
     <elink-element type="idurlset" name="IdUrlSet"/><elink-element type="id" name="Id"/>
     <elink-element type="objurl" name="ObjUrl"/><elink-attribute type="fulltext" text="full-text online"/>
    </elink-linktype>
    <elink-linktype query="incomplete"><elink-element type="url" name="Url"/></elink-linktype>
   </elink-response>
  </elink>
  <esearch>
   <query>
    <query-url prefix="https://eutils.example/esearch?term=" subquery-prefix="(" subquery-suffix=")"/>
    <boolean-and text="+AND+"/><boolean-or text="+OR+"/><paren-open text="("/><paren-close text=")"/>
    <fieldtag-pmid text="[pmid]"/><fieldtag-firstauthor text="[1au]"/><fieldtag-year text="[dp]"/>
    <fieldtag-journal text="[ta]"/><fieldtag-volume text="[vi]"/><fieldtag-issue text="[ip]"/>
    <fieldtag-startpage text="[pg]"/>
   </query>
   <response><query-count query="eSearchResult.Count"/><query-pmid query="eSearchResult.IdList.Id"/></response>
  </esearch>
 </pubmed>
 <signatures>
  <signature order="5" name="five" type="html">
   <filter type="url" where="anywhere" text="journals"/>
   <scraping-rule type="element-attribute" element="a" attribute="href">
    <scraping-rule-tag type="attribute" text="href"/>
    <scraping-rule-tag type="container-tag" text="div">
     <scraping-rule-tag type="attribute" text="main"/>
    </scraping-rule-tag>
   </scraping-rule>
  </signature>
  <signature order="2" id="17" name="two" type="pdf" session-end-type="on-got-links">
   <filter type="content" text="pdf"/>
   <scraping-rule type="single-delimited" startTag="('" endTag="'" startOffset="2" endOffset="1">
    <scraping-rule-tag type="attribute" text="script"/>
   </scraping-rule>
  </signature>
  <signature order="2" name="dropped, order taken" type="pdf">
   <filter type="content" text="x"/>
   <scraping-rule type="multiple-delimited" startTag="a" endTag="b"/>
  </signature>
  <signature order="3" name="capital type" type="PDF">
   <filter type="content" text="x"/>
   <scraping-rule type="multiple-delimited"/>
  </signature>
  <signature order="4" name="bad compound" type="pdf">
   <filter type="compound-and"><sub-filter type="unknown"/></filter>
   <scraping-rule type="multiple-delimited"/>
  </signature>
 </signatures>
</fulltext-rules>)xml";
  // An empty `from` means the document as it is; searching for it would find position 0 and put
  // `to` in front of the XML declaration.
  if (!from.empty()) {
    // Only the first occurrence is replaced: same-task-query-delay="0" is changed on
    // restricted-domains, and journals.example" in the domain rule of order 1.
    const auto at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Replacing at npos would throw; the failed expectation above has already named the text that
    // was not found.
    if (at != std::string::npos) xml.replace(at, from.size(), to);
  }
  return xml;
}

// Turns three bytes into four digits of six bits each, with "=" for bytes that are not there: "ab"
// becomes n = 0x616200, digits 24, 22 and 8, and so "YWI=".
std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned int n = static_cast<unsigned char>(bytes[i]) << 16;
    // Without the cast, a byte over 127 in a signed char would spread its sign bits over the byte
    // before it.
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(digits[(n >> 18) & 63]);
    out.push_back(digits[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? digits[n & 63] : '=');
    if (out.size() % 76 == 0) out.push_back('\n');
  }
  return out;
}

// Loads the whole document once and checks what each section keeps, drops, sorts or converts. Many
// expected values differ on purpose from the text of the document.
TEST(FullTextRulesTest, AValidDocumentLoadsEverySection) {
  ScrapingRules rules;
  ASSERT_TRUE(rules.InitFromBase64(base64(rulesDocument())));
  // Three of five entries are left, in ascending order. "PubMed ELink" repeats the order 1 that
  // "Orvik Links" has taken, and DOI is listed once although "doi" is there as well.
  const std::vector<ScrapingRules::ServiceType> services{ScrapingRules::kServiceLinks,
                                                         ScrapingRules::kServiceDoi,
                                                         ScrapingRules::kServicePubmedPmidEsearch};
  EXPECT_EQ(rules.servicesRules.services, services);
  const auto& access = rules.domainAccess;
  // The document gives milliseconds and the rules hold seconds: 1500 becomes 1.5.
  EXPECT_EQ(access.defaultFrequency.genericDelay, 1.5);
  // 3600000 is also the largest override accepted; the next test has 3600001 refused.
  EXPECT_EQ(access.defaultFrequency.delayOverride, 3600.0);
  ASSERT_EQ(access.restrictedRules.size(), 2u);
  // The document lists order 2 first, but the rules are sorted by order, so index 0 is the rule of
  // order 1.
  EXPECT_EQ(access.restrictedRules[0].domain, L"journals.example");
  EXPECT_EQ(access.restrictedRules[1].frequency.sameTaskDelay, 1.0);
  // Hosts are stored in lower case with their trailing slash kept, and the filter with an empty
  // text is left out.
  EXPECT_EQ(access.excludedHosts, ScrapingRules::StringSet{L"blocked.example/"});
  // Restricted domains come first, in rule order, then the unrestricted and the excluded ones.
  // Here the trailing slash is cut off: "slow.example/" gives "slow.example".
  const std::vector<std::wstring> keys{L"journals.example", L"slow.example", L"open.example",
                                       L"blocked.example"};
  EXPECT_EQ(access.knownDomainKeys, keys);
  // Stored with a dot on both sides, so that a search matches a whole label of a host and not a
  // part of one.
  EXPECT_EQ(access.proxyTlds, std::vector<std::wstring>{L".tld."});
  ASSERT_EQ(access.proxyAltTagsLists.size(), 1u);
  // The list's separator goes in front and a dot behind: "-" and "com" make "-com.".
  EXPECT_EQ(access.proxyAltTagsLists[0].altTlds, std::vector<std::wstring>{L"-com."});
  EXPECT_EQ(rules.doi.queryUrl.prefix, L"https://doi.example/");
  // Invalid adjustment items are passed over; resolver hosts are excluded in lower case.
  ASSERT_EQ(rules.openUrl.resolvers.size(), 1u);
  ASSERT_EQ(rules.openUrl.resolvers[0].queryHandlers.size(), 1u);
  // One of four is left. The others have order 0, a search string together with seek-to-end, or
  // neither a text to insert nor a deletion.
  EXPECT_EQ(rules.openUrl.resolvers[0].queryHandlers[0].adjustmentItems.size(), 1u);
  // The resolver has no id attribute and gets its order as id, as the signature of order 5 does
  // further down.
  EXPECT_EQ(rules.openUrl.resolvers[0].id, 1);
  EXPECT_FALSE(rules.openUrl.resolvers[0].responseHandlers[0].pdf);
  EXPECT_EQ(rules.openUrl.serviceParams.percentEncodedChars, L":/");
  EXPECT_TRUE(rules.openUrl.IsExcludedResolver(L"https://old.resolver.example/openurl"));
  // The host counts only when a slash ends it, so the same address without a path is not excluded.
  EXPECT_FALSE(rules.openUrl.IsExcludedResolver(L"https://old.resolver.example"));
  EXPECT_FALSE(rules.openUrl.IsExcludedResolver(L"https://campus.example/openurl"));
  EXPECT_FALSE(rules.openUrl.IsExcludedResolver(nullptr));
  EXPECT_EQ(rules.pubmed.batchQuery.maxRecords, 20);
  EXPECT_EQ(rules.pubmed.pubmedCentralHosts, ScrapingRules::StringSet{L"pmc.example"});
  // The "incomplete" link type names a url element and nothing else; it is passed over without
  // refusing the document.
  ASSERT_EQ(rules.pubmed.elinkReplyRules.rules.size(), 1u);
  EXPECT_EQ(rules.pubmed.esearchReply.pmidQuery, L"eSearchResult.IdList.Id");

  // Signatures in ascending order; a repeated order, a capitalised type and a compound filter
  // with a sub-filter that does not load are dropped.
  const auto& signatures = rules.linkSignatures.signatures;
  ASSERT_EQ(signatures.size(), 2u);
  EXPECT_EQ(signatures[0]->id, 17);
  // The number that "on-got-links" is turned into.
  EXPECT_EQ(signatures[0]->properties.sessionEndType, 2);
  EXPECT_EQ(signatures[0]->rule.startOffset, 2);
  EXPECT_EQ(signatures[1]->id, 5);
  // Tags nest: "main" belongs to the div container, while "href" stays with the rule's own tags.
  ASSERT_EQ(signatures[1]->rule.ruleTags.containers.size(), 1u);
  EXPECT_EQ(signatures[1]->rule.ruleTags.containers[0].ruleTags.tags[0].text, "main");
  // A url filter looks at the address alone, so both page texts can be empty.
  EXPECT_TRUE(signatures[1]->MatchesFilter(FFTSigFilterAltUrlList(L"https://journals.example/a"),
                                           "", "", true));
}

// Each case damages one place of a document that otherwise loads. Adjustment items, link types and
// signatures that are bad are just dropped, but a bad part here refuses everything: a domain rule
// of order 0, a missing delay, a second DOI query address, or a resolver whose order is taken,
// even with an id of its own.
TEST(FullTextRulesTest, OneBadSectionRefusesTheDocument) {
  const struct {
    const char* from;
    // Empty takes the text out, which is how a missing attribute or element is made.
    const char* to;
  } cases[] = {
      {R"(<domain-access-rule order="2")", R"(<domain-access-rule order="0")"},
      {R"(text="doi:")", R"(text="")"},
      {R"(query-delay-override="3600000")", R"(query-delay-override="3600001")"},
      {R"(same-task-query-delay="0")", R"(same-task-query-delay="-1")"},
      {R"(same-task-query-delay="0" )", ""},
      {R"(<query-url prefix="https://doi.example/" suffix=""/>)",
       R"(<query-url prefix="https://doi.example/"/><query-url prefix="https://doi2.example/"/>)"},
      {R"(<batch-query max-records="20"/>)", R"(<batch-query max-records="0"/>)"},
      {R"(<fieldtag-issue text="[ip]"/>)", ""},
      {R"(<query-pmid query="eSearchResult.IdList.Id"/>)", ""},
      {R"(<proxy-tld order="1" text="com"/>)", R"(<proxy-tld order="1" text=""/>)"},
      {R"( links-query="//link/@href")", ""},
      {R"(type="xml" name="campus resolver")", R"(type="XML" name="campus resolver")"},
      {R"(name="campus resolver")", R"(name="")"},
      {R"(query-end-tag="#")", ""},
      {"<resolvers>", "<resolvers><resolver order=\"1\" type=\"xml\" name=\"other\"/>"},
      {"</resolver>\n  </resolvers>",
       "</resolver>\n<resolver order=\"1\" id=\"9\" type=\"xml\" name=\"again\">"
       "<query-adjustments><query-adjustment order=\"1\"><filter type=\"url\" text=\"\"/>"
       "<query-adjustment-item order=\"1\" search-string=\"a\" delete-search-string=\"true\"/>"
       "</query-adjustment></query-adjustments><responses><response order=\"1\" test-query=\"/a\" "
       "test-result=\"b\" links-query=\"/c\"><filter type=\"url\" text=\"\"/></response>"
       "</responses></resolver></resolvers>"},
      {R"(<filter type="url" where="anywhere" text="rft_id="/>)", ""},
  };
  for (const auto& c : cases) {
    // New rules for each case, so that nothing loaded by one can carry over to the next.
    ScrapingRules rules;
    EXPECT_FALSE(rules.InitFromText(rulesDocument(c.from, c.to))) << c.from;
  }
  // Without any signature that loads.
  std::string xml = rulesDocument();
  // Replaces everything from the opening tag up to the closing one by the opening tag alone, which
  // leaves an empty element.
  xml.replace(xml.find("<signatures>"), xml.find("</signatures>") - xml.find("<signatures>"),
              "<signatures>");
  ScrapingRules rules;
  // Single bad signatures are dropped, but a document in which none is left is refused.
  EXPECT_FALSE(rules.InitFromText(xml));
  for (const char* bad : {"", "not base64 !", "PGZ1bGx0ZXh0LXJ1bGVz"})
    EXPECT_FALSE(rules.InitFromBase64(bad)) << bad;
}

// Init tries the override file in the data directory, then the text passed to it, then the
// resource copy. Each source has a different first domain, which tells which one was loaded.
TEST(FullTextRulesTest, SourcesAreTriedInTheirOrder) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("fulltext-rules-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "Refloom");
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate what getenv returned. Afterwards the pointer serves
  // only to tell whether the variable was set.
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  // The replaced domain belongs to the rule of order 1, so after sorting it is the front one that
  // firstDomain reads.
  const std::string serviceText = base64(rulesDocument("journals.example\"", "service.example\""));
  ScrapingRules::ResourceCopyPath() = (home / "resource.b64").wstring();
  // The temporary stream is closed at the end of the statement, so the file is complete before any
  // rules read it.
  std::ofstream(home / "resource.b64")
      << base64(rulesDocument("journals.example\"", "resource.example\""));
  auto firstDomain = [](const ScrapingRules& rules) {
    return rules.domainAccess.restrictedRules.front().domain;
  };
  {
    // The override is plain XML, whereas the service's text and the resource copy are base64. It
    // wins although the service text is good as well.
    std::ofstream(home / "Refloom" / "FullTextRules.20.xml")
        << rulesDocument("journals.example\"", "override.example\"");
    ScrapingRules rules;
    ASSERT_TRUE(rules.Init(serviceText));
    EXPECT_EQ(firstDomain(rules), L"override.example");
  }
  {
    // Overwrites the override with a document that does not parse: a bad source is passed over and
    // the next one tried.
    std::ofstream(home / "Refloom" / "FullTextRules.20.xml") << "<fulltext-rules>";
    ScrapingRules rules;
    ASSERT_TRUE(rules.Init(serviceText));
    EXPECT_EQ(firstDomain(rules), L"service.example");
    // The bad override is still in place and the service text is empty, so only the resource copy
    // can load.
    ScrapingRules fromResource;
    ASSERT_TRUE(fromResource.Init(""));
    EXPECT_EQ(firstDomain(fromResource), L"resource.example");
  }
  // The path is shared by the whole process; left set, it would point later tests at a directory
  // that is gone.
  ScrapingRules::ResourceCopyPath().clear();
  // A variable that was not set is removed again, since set to an empty value would not be the
  // same state.
  if (saved)
    ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(home);
}

// MakeHostKey takes a proxy's parts out of a host, so that a site gets one key whether reached
// directly or through a proxy.
TEST(FullTextRulesTest, HostKeysTakeProxiesOut) {
  ScrapingRules::DomainAccessRules access;
  access.proxyPrefixes = {L"px."};
  // The tags are given in the form the loader stores them, with their dots and separator already
  // added.
  access.proxyTlds = {L".tld."};
  ScrapingRules::DomainAccessRules::ProxyAltTagsList alt;
  alt.separator = L"-";
  alt.altTlds = {L"-com."};
  access.proxyAltTagsLists.push_back(alt);
  const struct {
    const wchar_t* host;
    const wchar_t* key;
    // Tells whether a proxy's top-level tag was found, not whether the key differs from the host:
    // "px.plain.example" loses its prefix and still gives false.
    bool made;
  } cases[] = {
      {L"px.aa.bb.tld.pp.qq", L"aa.bb.tld", true},
      {L"aa.bb.tld.pp.qq", L"aa.bb.tld", true},
      {L"px.plain.example", L"plain.example", false},
      {L".tld.x", L".tld.x", false},
      {L"aa-bb-com.proxy.example", L"aa.bb.com", true},
      {L"aa.bb-com.pp", L"aa.bb-com.pp", false},
      {L"com-aa.pp", L"com-aa.pp", false},
  };
  // "px.aa.bb.tld.pp.qq" loses "px." and all after ".tld", leaving "aa.bb.tld". In
  // "aa-bb-com.proxy.example" the part up to "-com" is kept and its separators become dots. A dot
  // before the tag, as in "aa.bb-com.pp", rules that out, and a tag with nothing in front of it is
  // ignored.
  for (const auto& c : cases) {
    std::wstring key;
    EXPECT_EQ(access.MakeHostKey(c.host, key), c.made) << c.host;
    EXPECT_EQ(key, c.key) << c.host;
  }
}

TEST(FullTextRulesTest, QueryHelpers) {
  // A value is given only when the argument occurs once, under its full name, with text after the
  // "=" and something before the "?". With id=5 and id=6 neither is chosen.
  const struct {
    const wchar_t* url;
    const wchar_t* value;  // empty: none
  } args[] = {
      {L"x?id=5&y=1", L"5"}, {L"x?a=1&id=5", L"5"}, {L"x?id=5&id=6", L""},
      {L"x?id=", L""},       {L"?id=5", L""},       {L"x?idx=5", L""},
  };
  for (const auto& c : args) {
    std::wstring value;
    EXPECT_EQ(ExtractUrlArg(c.url, "id", value), *c.value != 0) << c.url;
    EXPECT_EQ(value, c.value) << c.url;
  }
  // Only the text searched is put in lower case, not the set's entries, so an entry with a capital
  // is never found in it.
  EXPECT_TRUE(ScrapingRules::ContainsStringInSet(L"ABC.Journal", {L"c.jour"}));
  EXPECT_FALSE(ScrapingRules::ContainsStringInSet(L"ABC.Journal", {L"C.jour"}));
  // This one compares the text as it comes; a caller has to fold the host first.
  EXPECT_FALSE(ScrapingRules::MatchesStringInSet(L"A.example", {L"a.example"}));

  ScrapingRules::UrlQueryTemplate queryTemplate;
  queryTemplate.prefix = L"P";
  queryTemplate.suffix = L"S";
  queryTemplate.subqueryConnector = L"+";
  const std::wstring a = L"a", empty, b = L"b";
  FullTextUrl link;
  // Null and empty parts are skipped together with their connector, so "a" and "b" are joined by a
  // single "+".
  ASSERT_TRUE(ScrapingRules::MakeQueryUrl(queryTemplate, {&a, &empty, nullptr, &b}, link));
  EXPECT_EQ(link.url, L"Pa+bS");
  EXPECT_EQ(link.originUrl, L"Pa+bS");
  // No subquery at all gives no address, instead of one made of prefix and suffix alone.
  EXPECT_FALSE(ScrapingRules::MakeQueryUrl(queryTemplate, {}, link));
  EXPECT_FALSE(ScrapingRules::MakeQueryUrl(L"P", L"S", L"", link));

  ScrapingRules rules;
  ASSERT_TRUE(rules.InitFromText(rulesDocument()));
  const auto& esearch = rules.pubmed.esearchQuery;
  std::wstring subquery;
  // Parts that are empty add neither a field tag nor a connector; the number is joined with the
  // name and the year.
  ASSERT_TRUE(esearch.MakePmidSubquery(L"123", L"", L"Fenwick", L"2001", L"", L"", subquery));
  EXPECT_EQ(subquery, L"(123[pmid]+AND+Fenwick[1au]+AND+2001[dp])");
  // Without the author's name the number and year are refused, even with a 4 added.
  EXPECT_FALSE(esearch.MakePmidSubquery(L"123", L"", L"", L"2001", L"4", L"", subquery));
  // The two forms of the journal's name are alternatives, so they are joined by OR in parentheses
  // of their own before volume, page and author are added by AND.
  ASSERT_TRUE(esearch.MakePlainSubquery(L"Fenwick", L"J Invented Stud", L"Invented Studies", L"4",
                                        L"", L"17", L"", subquery));
  EXPECT_EQ(subquery,
            L"(((J Invented Stud[ta])+OR+(Invented Studies[ta]))+AND+(4[vi])+AND+(17[pg])"
            L"+AND+(Fenwick[1au]))");
}

TEST(FullTextRulesTest, FiltersMatchUrlsAndPages) {
  // The code says where in the address the text must stand. In "://pub.example/" the closing slash
  // pins the end of the host, so the proxied "pub.example.px.lib" fails. A path's end is the end
  // of the address here: "?x=1" after ".pdf" spoils the match. An unknown code, such as 7, matches
  // nothing.
  const struct {
    int code;
    const wchar_t* text;
    const wchar_t* url;
    bool match;
  } urls[] = {
      {FFTUrlFilter::kPartialHost, L"://pub.example/", L"https://pub.example/a.pdf", true},
      {FFTUrlFilter::kPartialHost, L"://pub.example/", L"https://pub.example.px.lib/a", false},
      {FFTUrlFilter::kExactPathStart, L"/doc/", L"https://h.example/doc/a.pdf", true},
      {FFTUrlFilter::kExactPathStart, L"/doc/", L"https://h.example/x/doc/a.pdf", false},
      {FFTUrlFilter::kExactPathEnd, L".pdf", L"https://h.example/doc/a.pdf", true},
      {FFTUrlFilter::kExactPathEnd, L".pdf", L"https://h.example/doc/a.pdf?x=1", false},
      {FFTUrlFilter::kExactHost, L"h.example", L"https://h.example", false},
      {FFTUrlFilter::kExactHost, L"h.example", L"https://h.example/", true},
      {FFTUrlFilter::kPartialPath, L"/full/", L"https://h.example/a/full/b", true},
      {FFTUrlFilter::kAnywhere, L"id=", L"https://h.example/a?id=3", true},
      {7, L"h", L"https://h.example/", false},
  };
  for (const auto& c : urls)
    EXPECT_EQ(FFTUrlFilter(false, c.text, c.code).IsMatch(c.url, "", "", true), c.match)
        << c.code << " " << c.url;
  EXPECT_TRUE(FFTUrlFilter(false, L"", FFTUrlFilter::kAnywhere).IsMatch(L"x", "", "", true));
  // The first argument inverts the answer, so an inverted filter without text matches nothing.
  EXPECT_FALSE(FFTUrlFilter(true, L"", FFTUrlFilter::kAnywhere).IsMatch(L"x", "", "", true));

  // A proxied host matches through its alternative only for OpenURL, and only for a filter
  // that pins the end of the host.
  ScrapingRules::DomainAccessRules access;
  access.proxyTlds = {L".example."};
  const std::wstring proxied = L"https://pub.example.px.lib/a.pdf";
  const FFTSigFilterAltUrlList openUrl(proxied, ScrapingRules::kServiceOpenURL, access);
  // The host is replaced by its key, "pub.example", while the scheme and path stay.
  EXPECT_EQ(openUrl.altUrl, L"https://pub.example/a.pdf");
  EXPECT_TRUE(FFTSigFilterAltUrlList(proxied, ScrapingRules::kServiceDoi, access).altUrl.empty());
  EXPECT_TRUE(FFTUrlFilter(false, L"pub.example/", FFTUrlFilter::kPartialHost)
                  .IsMatch(openUrl, "", "", true));
  // The same filter and address as before, but without the service and the access rules there is
  // no alternative to match.
  EXPECT_FALSE(FFTUrlFilter(false, L"pub.example/", FFTUrlFilter::kPartialHost)
                   .IsMatch(FFTSigFilterAltUrlList(proxied), "", "", true));
  EXPECT_FALSE(FFTUrlFilter(false, L"/a.pdf", FFTUrlFilter::kExactPathEnd)
                   .IsMatch(FFTSigFilterAltUrlList(L"https://x.example/b"), "", "", true));

  const std::string page = "<p>Download PDF</p>", search = "<p>download pdf</p>";
  // A filter that ignores case reads the lower-case copy of the page but does not fold its own
  // text, so "PDF" can never be found there.
  EXPECT_FALSE(FFTContentFilter(false, "PDF", false).IsMatch(L"u", search, page, true));
  EXPECT_TRUE(FFTContentFilter(false, "pdf", false).IsMatch(L"u", search, page, true));
  // With the last argument true the page is read as it came, capitals included.
  EXPECT_TRUE(FFTContentFilter(false, "PDF", true).IsMatch(L"u", search, page, true));

  FFTCompoundOrFilter orFilter;
  orFilter.AddFilter(std::make_unique<FFTUrlFilter>(true, L"pub.example", FFTUrlFilter::kAnywhere));
  // The inverted filter holds for each address without "pub.example", and a compound filter passes
  // that answer on as it is.
  EXPECT_TRUE(orFilter.IsMatch(L"https://other.example/", "", "", true));
  EXPECT_FALSE(orFilter.IsMatch(L"https://pub.example/", "", "", true));
  const auto copy = orFilter.MakeClone();
  // The clone must carry the sub-filter and its inversion; an empty OR would also give false here,
  // so this checks the refusing side only.
  EXPECT_FALSE(copy->IsMatch(L"https://pub.example/", "", "", true));
  EXPECT_FALSE(FFTCompoundOrFilter().IsMatch(L"x", "", "", true));
  // An AND without sub-filters matches everything, so the loader has to drop a signature whose
  // sub-filter does not load.
  EXPECT_TRUE(FFTCompoundAndFilter().IsMatch(L"x", "", "", true));
}

}  // namespace

namespace {

// Reads the file directly and not through Init, so that an override in the user's data directory
// cannot take its place.
TEST(FullTextRulesTest, TheRulesShippedWithTheProgramLoad) {
  const char* resources = std::getenv("REFLOOM_RESOURCE_DIR");
  // The variable has to be set by whatever runs the test; a path made from a null pointer would be
  // undefined.
  ASSERT_TRUE(resources);
  std::ifstream file(std::filesystem::path(resources) / "FullTextRules.b64", std::ios::binary);
  ASSERT_TRUE(file);
  // The extra parentheses keep this from being read as the declaration of a function.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ScrapingRules rules;
  ASSERT_TRUE(rules.InitFromBase64(text));
  EXPECT_FALSE(rules.linkSignatures.signatures.empty());
  EXPECT_FALSE(rules.openUrl.resolvers.empty());
  // A resolver link asks for the XML answer the responses read.
  std::wstring link = L"https://resolver.example/openurl?url_ver=Z39.88-2004&rft.issn=1234-5678#";
  // The link ends in "#" because without the end tag there is no query to adjust; the new argument
  // goes in just before it.
  EXPECT_TRUE(rules.openUrl.AdjustQueryArgs(link));
  EXPECT_EQ(
      link,
      L"https://resolver.example/openurl?url_ver=Z39.88-2004&rft.issn=1234-5678&svc_dat=xml#");
}

}  // namespace
