// One reference's search against loopback servers: its DOI leads to a publisher page whose
// signature gives the PDF, which is attached; an abstract page gives a URL; nothing gives
// "not found". Also the PDF test and the DOI field's reading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"
#include "app/references/FindFullText/CFullTextStats.h"
#include "app/references/FindFullText/FFTRecLogfile.h"
#include "app/references/FindFullText/FFTSignatureFamiliesStats.h"
#include "formats/webcall/testsupport/FullTextTestRules.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/CStyledString.h"
#include "pf/Base64.h"
#include "pf/TextConversion.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

// What a library would be told of its references.
struct RecordingSink : IFindFullTextRecSink {
  bool IsPaused() override { return false; }
  // Gives no record: the tests hand each record to the engine's constructor instead.
  bool OnGetRec(const std::string&, OZRecord&, std::string&) override { return false; }
  bool OnAttachFile(const std::string& id, const std::wstring& name, const std::wstring& url,
                    const char* data, long length, bool) override {
    results[id] = "pdf";
    // Copied by length into the sink's own string, because the tests read it after the engine is
    // gone and a PDF may hold zero bytes.
    files[id] = std::string(data, static_cast<std::size_t>(length));
    names[id] = name;
    urls[id] = url;
    return true;
  }
  bool OnAttachUrl(const std::string& id, const std::wstring& url) override {
    results[id] = "url";
    urls[id] = url;
    return true;
  }
  // The outcomes share one map, so a later outcome for the same id replaces the earlier one.
  void OnNotFound(const std::string& id) override { results[id] = "not found"; }
  void OnRecComplete(const std::string& id, bool) override { completed[id] = true; }
  void OnComplete() override {}

  std::map<std::string, std::string> results, files;
  std::map<std::string, std::wstring> names, urls;
  std::map<std::string, bool> completed;
};

std::string rulesFor(const std::string& origin) {
  SyncTestService::FullTextRulesParts parts;
  parts.services = R"(<service order="1" type="DOI"/><service order="2" type="PubMed ELink"/>)";
  // The zero delays keep the searches from waiting on one another, and blocked.example is the host
  // that the "blocked" DOI redirects to.
  parts.domainAccess = R"(<excluded-domains><host-filter text="blocked.example"/></excluded-domains>
  <restricted-domains generic-query-delay="0" same-task-query-delay="0" query-delay-override="60000"/>)";
  // The label that may stand before a DOI in the field, as in the tests' "DOI: 10.5555/found" and
  // "doi 10.5555/abstract".
  parts.doiExtra =
      R"(<field-labels><leading-field-labels><field-label order="1" text="doi"/></leading-field-labels></field-labels>)";
  // The PDF signature comes first and the abstract one second. SignatureFamiliesSumByTens needs
  // both, as it asks for at least two signatures.
  const std::string signatures = SyncTestService::FullTextPdfSignature("on-got-links") + "\n  " +
                                 std::string(SyncTestService::kFullTextAbstractSignature);
  parts.signatures = signatures;
  return SyncTestService::FullTextRulesDocument(origin, parts);
}

struct FullTextEngineTest : ::testing::Test {
  // The clock moves only when it is read: now starts at 1000, so the first reading gives 1001. The
  // member now is declared before access and is therefore set before the manager receives the
  // clock.
  FullTextEngineTest() : access([this] { return now += 1; }) {
    const std::string pdf = "%PDF-1.4 invented paper";
    server.ServePage("/doi/10.5555/found",
                     {302, "text/html", "", {{"Location", "/landing/found"}}, false});
    // The link is relative to the page the redirect ended at: from /landing/found,
    // "../files/Found.pdf" leads to /files/Found.pdf. Resolved against the DOI address it would
    // miss the file.
    server.ServePage("/landing/found", {200,
                                        "text/html",
                                        "<html><a href=\"/about\">About</a> "
                                        "<a href=\"../files/Found.pdf\">PDF</a></html>",
                                        {},
                                        false});
    server.ServePage("/files/Found.pdf", {200, "application/pdf", pdf, {}, false});
    // Answers without a redirect, so the URL to attach is the DOI address itself. Its one link
    // leads to a page with nothing to find.
    server.ServePage("/doi/10.5555/abstract",
                     {200, "text/html", "<p>Abstract</p><a href=\"/more\">more</a>", {}, false});
    server.ServePage("/more", {200, "text/html", "<p>nothing</p>", {}, false});
    server.ServePage("/doi/10.5555/blocked",
                     {302, "text/html", "", {{"Location", "http://blocked.example/x.pdf"}}, false});
    // A link resolver's answer: its links are taken by the rules' XPath, not scraped.
    server.ServePage("/doi/10.5555/resolver",
                     {200,
                      "text/xml",
                      "<answer kind='full text'><link href='" + server.Origin() +
                          "/gone.pdf'/><link href=' '/><link href='" + server.Origin() +
                          "/files/Found.pdf'/></answer>",
                      {},
                      false});
    EXPECT_TRUE(rules.InitFromText(rulesFor(server.Origin())));
    // Must follow InitFromText, which fills domainAccess. A test that reads other rules later has
    // to call SetRules again.
    access.SetRules(rules.domainAccess);
    // Engines reach the rules and the domain pacing through these pointers, so one test's searches
    // share both. InitFromText on the same rules object takes effect without setting the pointer
    // again.
    shared.rules = &rules;
    shared.access = &access;
  }

  void search(const std::string& id, const wchar_t* doi) {
    OZRecord record;
    // A null doi leaves the field unset, which is how a reference without a DOI is tried.
    if (doi) record.SetField(HVServices::Fields::kDoi, CStyledString(doi));
    CFindFullTextEngine engine(&sink, id, record, "", L"Fenwick-2001-Invented.pdf", ++task, shared);
    // As the scheduler's idle step does.
    ASSERT_TRUE(runtime.driver().runUntil(
        [&] {
          access.Refresh();
          // True once the search has ended. Refresh comes first on each turn so that the pacing is
          // up to date when the search asks for its next request.
          return engine.RunTaskLoop();
        },
        60));
  }

  // A replayed search needs no network: its turns are taken until it ends, as the idle step
  // would, the domain pacing's clock advancing with each reading.
  bool replay(const std::string& id, const wchar_t* doi) {
    OZRecord record;
    if (doi) record.SetField(HVServices::Fields::kDoi, CStyledString(doi));
    CFindFullTextEngine engine(&sink, id, record, "", L"Fenwick-2001-Invented.pdf", ++task, shared);
    // The limit makes a search that never ends return false and fail its test instead of hanging
    // it.
    for (int turn = 0; turn < 100000; ++turn) {
      access.Refresh();
      if (engine.RunTaskLoop()) return true;
    }
    return false;
  }

  pf::test::TestRuntime runtime;
  SyncTestService::Service server;
  ScrapingRules rules;
  double now = 1000;  // each reading is a second later
  CFullTextDomainAccessMgr access;
  CFindFullTextEngine::Shared shared;
  RecordingSink sink;
  // Raised before use, so the first search is task 1 and no two searches of a fixture share a
  // number.
  long task = 0;
};

TEST_F(FullTextEngineTest, EachReferenceEndsWithItsOutcome) {
  search("1", L"DOI: 10.5555/found");
  // The field has three lines: an empty one, one without a DOI, and the one that counts. The lone
  // "\r" must end a line just as "\r\n" does.
  search("2", L"\r\nnot a doi\rdoi 10.5555/abstract");
  search("3", nullptr);
  search("4", L"10.5555/blocked");
  // The answer lists /gone.pdf, which is not served, then a blank link, then Found.pdf. Neither of
  // the first two may end the search.
  search("5", L"10.5555/resolver");
  EXPECT_EQ(sink.results["1"], "pdf");
  EXPECT_EQ(sink.files["1"], "%PDF-1.4 invented paper");
  // The attachment bears the name given to the engine, not Found.pdf from the server.
  EXPECT_EQ(sink.names["1"], L"Fenwick-2001-Invented.pdf");
  EXPECT_EQ(sink.results["2"], "url");
  // No redirect took place, so the attached URL is the DOI address, with the port the server was
  // given for this run.
  EXPECT_EQ(sink.urls["2"], std::wstring(L"http://127.0.0.1:") + std::to_wstring(server.Port()) +
                                L"/doi/10.5555/abstract");
  EXPECT_EQ(sink.results["3"], "not found");
  // The redirect to an excluded host is not followed.
  EXPECT_EQ(sink.results["4"], "not found");
  // The resolver's second link is tried when the first fails.
  EXPECT_EQ(sink.results["5"], "pdf");
  EXPECT_EQ(sink.files["5"], "%PDF-1.4 invented paper");
  for (const char* id : {"1", "2", "3", "4", "5"})
    EXPECT_TRUE(sink.completed[id]) << id;
  for (const auto& entry : server.Journal())
    EXPECT_EQ(entry.path.find("/about"), std::string::npos) << "only the PDF link is followed";
}

TEST_F(FullTextEngineTest, ACancelledSearchTellsTheSinkNothing) {
  OZRecord record;
  record.SetField(HVServices::Fields::kDoi, CStyledString(L"10.5555/found"));
  CFindFullTextEngine engine(&sink, "9", record, "", L"x.pdf", 99, shared);
  // The first turn starts the search and cannot end it, as its answers need the driver to run.
  EXPECT_FALSE(engine.RunTaskLoop());
  engine.Cancel();
  // A cancelled search reports that it has ended, so a loop waiting for true can let it go.
  EXPECT_TRUE(engine.RunTaskLoop());
  runtime.driver().runFor(1);
  // Tested with empty() because reading an id with operator[] would itself add an entry to the
  // map.
  EXPECT_TRUE(sink.results.empty());
  EXPECT_TRUE(sink.completed.empty());
}

TEST_F(FullTextEngineTest, PubMedRepliesLeadToTheFullText) {
  SyncTestService::FullTextRulesParts parts;
  // ELink is first in order, yet it can do nothing until the second service has confirmed the
  // PMID.
  parts.services =
      R"(<service order="1" type="PubMed ELink"/><service order="2" type="PubMed PMID ESearch"/>)";
  parts.pubmedOrigin = server.Origin();
  const std::string signature = SyncTestService::FullTextPdfSignature("on-got-links");
  parts.signatures = signature;
  // Replaces the fixture's rules in place. The domain access read from the new rules must then be
  // handed over again, as the manager was set from the old ones.
  ASSERT_TRUE(rules.InitFromText(SyncTestService::FullTextRulesDocument(server.Origin(), parts)));
  access.SetRules(rules.domainAccess);
  // "pmid-hosts" is empty in these rules, so no PMID is confirmed: the ELink service is
  // reached only through the ESearch that confirms it.
  const std::string origin = server.Origin();
  // Only a query holding 777 is known; any other gets a count of 0. The blanks around the Id in
  // the reply must be trimmed before it can match.
  server.ServeCalls("/esearch", [](const SyncTestService::JournalEntry& entry) {
    const bool known = entry.target.find("777") != std::string::npos;
    return SyncTestService::Page{
        200,
        "text/xml",
        known ? "<eSearchResult><Count>1</Count><IdList><Id> 777 </Id></IdList></eSearchResult>"
              : "<eSearchResult><Count>0</Count><IdList/></eSearchResult>",
        {},
        false};
  });
  // Answers for the PMID named in the query's id. In that PMID's set the "free" link comes first
  // and is not served, so the choice must go by attribute: "full-text online" leads to
  // /landing/found, whose signature gives Found.pdf.
  server.ServeCalls("/elink", [origin](const SyncTestService::JournalEntry& entry) {
    // The set of another PMID comes first and must be passed over.
    return SyncTestService::Page{
        200,
        "text/xml",
        "<eLinkResult><LinkSet><IdUrlList>"
        "<IdUrlSet><Id>1</Id><ObjUrl><Url>" +
            origin +
            "/wrong.pdf</Url>"
            "<Attribute>full-text pdf</Attribute></ObjUrl></IdUrlSet>"
            "<IdUrlSet><Id>" +
            entry.query.at("id") +
            "</Id>"
            "<ObjUrl><Url>" +
            origin +
            "/elsewhere</Url><Attribute>free</Attribute></ObjUrl>"
            "<ObjUrl><Url>" +
            origin +
            "/landing/found</Url><Attribute>full-text online</Attribute></ObjUrl>"
            "</IdUrlSet></IdUrlList></LinkSet></eLinkResult>",
        {},
        false};
  });
  // Outlives the engines that reach it through shared.batches, because each of them lives only
  // inside one call of find. The batch size has to wait until the new rules are read.
  CFullTextBatchedQueryHandler batches;
  batches.SetMaxTasksPerBatch(rules.pubmed.batchQuery.maxRecords);
  shared.batches = &batches;
  auto find = [&](const std::string& id, const wchar_t* pmid) {
    OZRecord record;
    record.SetField(HVServices::Fields::kAccessionNumber, CStyledString(pmid));
    // Put into the query unescaped, this would end the argument at "&" and add an argument x of
    // its own.
    record.SetField(HVServices::Fields::kNumber, CStyledString(L"3&x=1"));
    record.SetField(HVServices::Fields::kVolume, CStyledString(L"12"));
    // The first three characters are the full-width digits 1, 0 and 1, so the start page is 101.
    record.SetField(HVServices::Fields::kPages, CStyledString(L"\uFF11\uFF10\uFF11-110"));
    record.SetField(HVServices::Fields::kYear, CStyledString(L"2001"));
    CFindFullTextEngine engine(&sink, id, record, "", L"Fenwick-2001.pdf", ++task, shared);
    // As the scheduler's idle step does; a search waiting for its batch has nothing in
    // flight, so the loop is turned rather than run until something arrives.
    bool ended = false;
    // At most 2000 turns of 0.05 each, then the search counts as stuck. CheckTasks has to be
    // called on every turn, since nothing else here drives the batches a search may be waiting
    // for.
    for (int turn = 0; turn < 2000 && !ended; ++turn) {
      access.Refresh();
      batches.CheckTasks();
      ended = engine.RunTaskLoop();
      if (!ended) runtime.driver().runFor(0.05);
    }
    // Leaves only the lambda; the test itself continues with the next reference.
    ASSERT_TRUE(ended) << id;
  };
  find("p1", L"777");
  find("p2", L"888");
  EXPECT_EQ(sink.results["p1"], "pdf");
  EXPECT_EQ(sink.files["p1"], "%PDF-1.4 invented paper");
  EXPECT_EQ(sink.results["p2"], "not found");
  std::vector<std::string> esearches;
  for (const auto& entry : server.Journal()) {
    if (entry.path == "/esearch") esearches.push_back(entry.target);
    // The link in the other PMID's set, /wrong.pdf, must not even be requested.
    EXPECT_EQ(entry.path.find("wrong"), std::string::npos);
  }
  // One ESearch for each reference. The ASSERT also guards the reading of esearches[0] below.
  ASSERT_EQ(esearches.size(), 2u);
  // The record's values cannot change the query's arguments; the full-width page number is
  // read as ASCII.
  EXPECT_NE(esearches[0].find("3%26x%3D1"), std::string::npos) << esearches[0];
  EXPECT_NE(esearches[0].find("101"), std::string::npos) << esearches[0];
}

TEST(FullTextPubmedTest, RecordFieldsAsTheQueriesTakeThem) {
  // The A with ring becomes A, the O with stroke O, U+00F0 o and the y with diaeresis y. The
  // ligature U+00C6 and the sharp s U+00DF come back unchanged, as does U+0100, the first
  // character beyond Latin-1.
  EXPECT_EQ(CFindFullTextEngine::StripHighAsciiDiacriticals(L'\u00C5'), L'A');
  EXPECT_EQ(CFindFullTextEngine::StripHighAsciiDiacriticals(L'\u00C6'), L'\u00C6');
  EXPECT_EQ(CFindFullTextEngine::StripHighAsciiDiacriticals(L'\u00D8'), L'O');
  EXPECT_EQ(CFindFullTextEngine::StripHighAsciiDiacriticals(L'\u00F0'), L'o');
  EXPECT_EQ(CFindFullTextEngine::StripHighAsciiDiacriticals(L'\u00FF'), L'y');
  EXPECT_EQ(CFindFullTextEngine::StripHighAsciiDiacriticals(L'\u00DF'), L'\u00DF');
  EXPECT_EQ(CFindFullTextEngine::StripHighAsciiDiacriticals(L'\u0100'), L'\u0100');
  // Four digits, a hyphen, three digits and a last digit or x, which is raised to X. "12-34-5678"
  // has only two digits before its last hyphen, and "1234-567" is one character short. Only the
  // form counts: the check digit of 1234-567 works out as 9, yet 1234-567X is taken.
  const struct {
    const wchar_t* issn;
    const wchar_t* expected;
  } issns[] = {
      {L"ISSN 1234-567x", L"1234-567X"},
      {L"12-34-5678", L""},
      {L"x 0000-0000 y", L"0000-0000"},
      {L"1234-567", L""},
  };
  for (const auto& c : issns) {
    OZRecord record;
    record.SetField(HVServices::Fields::kIsbn, CStyledString(c.issn));
    std::wstring issn;
    // The ISSN is read from the kIsbn field. The result is true exactly when a number was found,
    // and the output stays empty otherwise.
    EXPECT_EQ(CFindFullTextEngine::GetISSN(record, issn), *c.expected != 0) << c.issn;
    EXPECT_EQ(issn, c.expected) << c.issn;
  }
  const struct {
    const wchar_t* pages;
    const wchar_t* expected;
  } pages[] = {{L" 101-110", L"101"}, {L"e12,e14", L"e12"}, {L"-5", L"-5"}, {L"7\u20138", L"7"}};
  for (const auto& c : pages) {
    OZRecord record;
    record.SetField(HVServices::Fields::kPages, CStyledString(c.pages));
    std::wstring start;
    EXPECT_TRUE(CFindFullTextEngine::GetStartPage(record, start));
    EXPECT_EQ(start, c.expected);
  }
  std::wstring pmid;
  // Blanks are trimmed and full-width digits read as ASCII, giving 42. Zero, an empty field, a
  // trailing letter and a minus sign each rule a candidate out.
  EXPECT_TRUE(CFindFullTextEngine::ExtractPmidCandidate(L" \uFF14\uFF12 ", pmid));
  EXPECT_EQ(pmid, L"42");
  for (const wchar_t* bad : {L"0", L"", L"12a", L"-3"})
    EXPECT_FALSE(CFindFullTextEngine::ExtractPmidCandidate(bad, pmid)) << bad;
  std::wstring type;
  CFindFullTextEngine::GetLogDownloadTypeName(7, type);
  EXPECT_EQ(type, L"PubMed PMID");
  // The string still holds the name from the call before, so a number without a name has to clear
  // it.
  CFindFullTextEngine::GetLogDownloadTypeName(9, type);
  EXPECT_EQ(type, L"");
}

TEST(FullTextPdfTest, WhatCountsAsAPdf) {
  // The declared type decides first: application/pdf in whatever case, with or without parameters,
  // is enough for data that is not empty. With application/octet-stream or no type, the file name
  // or the URL must end in ".pdf"; the bytes "%PDF" alone do not suffice. A text/html answer is
  // refused even with such bytes and such a URL, and "pdf" without its dot is no extension.
  const struct {
    const char* data;
    const wchar_t* type;
    const wchar_t* name;
    const wchar_t* url;
    bool pdf;
  } cases[] = {
      {"anything", L"Application/PDF; charset=binary", L"", L"http://a/x", true},
      {"x", L"application/octet-stream", L"Paper.PDF", L"http://a/x", true},
      {"%PDF-1.4", L"application/octet-stream", L"a.pdf.gz", L"http://a/x.pdf", true},
      {"%PDF-1.4", L"application/octet-stream", L"a.pdf.gz", L"http://a/download", false},
      {"%PDF-1.4", L"text/html", L"", L"http://a/x.pdf", false},
      {"%PDF-1.4", L"", L"", L"http://a/X.PDF", true},
      {"x", L"application/octet-stream", L"pdf", L"http://a/x", false},
      {"", L"application/pdf", L"", L"http://a/x.pdf", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFindFullTextEngine::DownloadedDataIsPdf(c.data, c.type, c.name, c.url), c.pdf)
        << c.type << " " << c.name << " " << c.url;

  FullTextUrl link(L"https://doi.example/10.1000/a(b);c", L"", false, false);
  EXPECT_TRUE(CFindFullTextEngine::AdjustDoiLinkPercentEncoding(link));
  // The brackets and the semicolon are encoded in place as %28, %29 and %3B, while the slash
  // inside the DOI stays a slash.
  EXPECT_EQ(link.url, L"https://doi.example/10.1000/a%28b%29%3Bc");
}

}  // namespace

// Statistics and per-record logs. The golden files hold the loopback server's
// origin as "ORIGIN"; times come from a fixed clock in UTC, so nothing else is masked.
namespace {

std::string fullTextGolden(const std::string& name) {
  // Read in binary so that line ends compare exactly. A file that cannot be opened reads as an
  // empty string, so the comparison with real output fails.
  std::ifstream file(std::filesystem::path(REFLOOM_TEST_DATA_DIR) / "fulltext" / name,
                     std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string fullTextMasked(std::string text, const std::string& origin) {
  // Searches from the start after each replacement. That ends only because "ORIGIN" does not
  // contain the origin, and the origin must not be empty, as an empty text is found at once every
  // time.
  for (std::size_t at; (at = text.find(origin)) != std::string::npos;)
    text.replace(at, origin.size(), "ORIGIN");
  return text;
}

std::time_t fullTextFixedClock() {
  return 1000000000;  // Sun Sep  9 01:46:40 2001 UTC
}

// A fixed clock and UTC for the time stamps, both restored afterwards.
struct FullTextFixedTime {
  FullTextFixedTime() : saved(CFullTextStats::clock()) {
    const char* zone = std::getenv("TZ");
    // Copied before setenv runs, since that call may invalidate the pointer from getenv. hadZone
    // keeps an unset TZ apart from an empty one, so the destructor can restore either.
    if (zone) savedZone = zone;
    hadZone = zone != nullptr;
    setenv("TZ", "UTC", 1);
    // The C library keeps the zone it has read, so it must be told to read TZ again, here and
    // after the restoring.
    tzset();
    CFullTextStats::clock() = &fullTextFixedClock;
  }
  ~FullTextFixedTime() {
    CFullTextStats::clock() = saved;
    if (hadZone)
      setenv("TZ", savedZone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  CFullTextStats::Clock saved;
  std::string savedZone;
  bool hadZone = false;
};

TEST_F(FullTextEngineTest, RecordStatisticsAndLogsMatchTheirGoldenFiles) {
  // Set before the session opens, so that its first time stamp already comes from the fixed clock.
  // As a local it is undone on every way out, a failed ASSERT included.
  FullTextFixedTime fixed;
  pf::test::TempDir logs;
  CFullTextStats stats;
  long number = 0;
  shared.stats = &stats;
  // shared now points at locals of this test. Each engine lives only inside one call of search(),
  // so none is left when they go.
  shared.statsNumber = &number;
  shared.logsFolder = logs.path().wstring();
  // The session must be open before the first search, and is closed only after the last, when its
  // text is written to session.
  stats.OpenSession();
  search("1", L"DOI: 10.5555/found");
  search("2", L"10.5555/abstract");
  search("3", nullptr);
  search("4", L"10.5555/blocked");
  ASSERT_EQ(sink.results["1"], "pdf");
  std::string session;
  stats.CloseSession(CFindFullTextTasks::GetSessionSettings(), "", "", "", session);
  // The server's port can differ from run to run, so its origin is masked before the comparison
  // with the golden files.
  const std::string origin = server.Origin();
  EXPECT_EQ(fullTextMasked(session, origin), fullTextGolden("session-stats.xml"));
  for (const char* name : {"FFTRec_1.xml", "FFTRec_2.xml", "FFTRec_4.xml"}) {
    std::ifstream file(logs / name, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fullTextMasked(log, origin), fullTextGolden(name)) << name;
  }
  // One log per reference.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs.path()), {}), 4);
}

TEST_F(FullTextEngineTest, ReplayedLogsEndAsRecorded) {
  // The fixture logs were recorded against "http://journals.example"; nothing is served.
  ASSERT_TRUE(rules.InitFromText(rulesFor("http://journals.example")));
  // The fixture gave the manager the loopback rules; it needs those just read for
  // journals.example.
  access.SetRules(rules.domainAccess);
  shared.inputLogsPath =
      (std::filesystem::path(REFLOOM_TEST_DATA_DIR) / "fulltext" / "replay").wstring();
  CFullTextStats stats;
  shared.stats = &stats;
  stats.OpenSession();
  // Noted before the replays, so that an unchanged count at the end proves that the server was
  // never asked.
  const std::size_t served = server.Journal().size();
  std::vector<std::string> alerts;
  // The alert is given once for the whole process, so an earlier test could have used it up. The
  // reset makes this test independent of their order.
  CFindFullTextEngine::InputContext::ResetAlertForTesting();
  // The handler refers to the local list of alerts, so it is set back to null once the last replay
  // is over.
  CFindFullTextEngine::InputContext::alertHandler() = [&](const std::string& text) {
    alerts.push_back(text);
  };
  EXPECT_TRUE(replay("1", L"10.5555/found"));
  EXPECT_TRUE(replay("2", L"10.5555/abstract"));
  EXPECT_TRUE(replay("4", L"10.5555/blocked"));
  EXPECT_TRUE(replay("5", L"10.5555/found"));  // no log of its own: every request answers empty
  EXPECT_EQ(sink.results["1"], "pdf");
  // A logged PDF keeps only "%PDF"; the replay hands over the stand-in document, which a
  // PDF reader takes.
  std::string stub;
  ASSERT_TRUE(CFindFullTextEngine::InputContext::LoadStubPdfResource(stub));
  EXPECT_EQ(sink.files["1"], stub);
  pf::test::TempDir scratch;
  scratch.write("stub.pdf", stub);
  // Needs qpdf on the machine. Its output is thrown away and its exit status decides: 0 means that
  // it found nothing wrong with the document.
  EXPECT_EQ(pf::test::runCommand("qpdf --check " +
                                 pf::test::shellQuoted((scratch.path() / "stub.pdf").string()) +
                                 " >/dev/null")
                .status,
            0);
  // The test mode is told once a run, with the folder the logs come from.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("test mode"), std::string::npos);
  EXPECT_NE(alerts[0].find(pf::wideToUtf8Replacing(shared.inputLogsPath)), std::string::npos);
  // Without this second reset the alert about the missing folder would be kept back as already
  // told.
  CFindFullTextEngine::InputContext::ResetAlertForTesting();
  shared.inputLogsPath = L"/nonexistent/fulltext-logs";
  EXPECT_TRUE(replay("7", L"10.5555/found"));
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[1].find("does not exist"), std::string::npos);
  // A missing log folder does not stop the search: it runs to its end and finds nothing.
  EXPECT_EQ(sink.results["7"], "not found");
  CFindFullTextEngine::InputContext::alertHandler() = nullptr;
  EXPECT_EQ(sink.results["2"], "url");
  EXPECT_EQ(sink.urls["2"], L"http://journals.example/doi/10.5555/abstract");
  EXPECT_EQ(sink.results["4"], "not found");
  EXPECT_EQ(sink.results["5"], "not found");
  EXPECT_EQ(server.Journal().size(), served);
  std::string session;
  stats.CloseSession(CFindFullTextTasks::GetSessionSettings(), "", "", "", session);
  for (const char* result :
       {"result=\"Found PDF\"", "result=\"Found URL\"", "result=\"Not Found\""})
    EXPECT_NE(session.find(result), std::string::npos) << result;
}

TEST_F(FullTextEngineTest, AReplayFindsLoggedUrlsAsWrittenAndKeepsWholeBodies) {
  pf::test::TempDir logs;
  // The length 8 takes in the literal's closing zero, so the body has a zero byte in the middle
  // and one at its end. XML cannot hold those, and "]]>" would close a CDATA section, so only the
  // base64 form brings back every byte.
  const std::string body("x\0y]]>z", 8);
  // The file name carries the reference's id: FFTRec_6.xml is the log of the engine made below
  // with id "6".
  logs.write(
      "FFTRec_6.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><fft-rec-log log-format=\"2\" >"
      "<services><service service-type=\"DOI\"><downloads><download>"
      "<original-url>http://journals.example/a?b=&apos;c&apos;&amp;d=&quot;e&quot;</original-url>"
      "<redirect-url>http://journals.example/final</redirect-url><dl-tag></dl-tag>"
      "<content-type>text/plain</content-type><content-type2>f.txt</content-type2>"
      "<cdata-content></cdata-content><content>" +
          pf::base64Encode(body) +
          "</content></download></downloads></service></services></fft-rec-log>");
  shared.inputLogsPath = logs.path().wstring();
  // Never run; it only tells the input context which reference's log to read.
  CFindFullTextEngine engine(&sink, "6", OZRecord(), "", L"x.pdf", 1, shared);
  CFindFullTextEngine::InputContext input;
  input.SetSource(engine, shared.inputLogsPath);
  ASSERT_TRUE(input.TestMode());
  std::wstring redirect, type, name;
  std::string data;
  ASSERT_TRUE(input.LoadDataFromLogfile(
      ScrapingRules::kServiceDoi, CFindFullTextEngine::kCandidatePage,
      L"http://journals.example/a?b='c'&d=\"e\"", redirect, type, name, data));
  // The URL was found although it holds both kinds of quotes and an ampersand, which the log
  // writes as XML entities and the lookup gives as plain characters.
  EXPECT_EQ(redirect, L"http://journals.example/final");
  EXPECT_EQ(type, L"text/plain");
  EXPECT_EQ(name, L"f.txt");
  EXPECT_EQ(data, body);
  // The same URL under another service is not found, because a lookup stays within the service
  // that asks.
  EXPECT_FALSE(input.LoadDataFromLogfile(
      ScrapingRules::kServicePubmedElink, CFindFullTextEngine::kCandidatePage,
      L"http://journals.example/a?b='c'&d=\"e\"", redirect, type, name, data));
}

TEST_F(FullTextEngineTest, AReplayFindsQueriesByTheServiceThatIssuesThem) {
  pf::test::TempDir logs;
  // The logged query asked for ids 1 and 2 together, while the replay below asks for 2 alone, so
  // their URLs cannot match. The dl-tag names the service and is what the lookup goes by.
  logs.write("FFTRec_8.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><fft-rec-log log-format=\"2\" >"
             "<services><service service-type=\"PubMed ELink\"><downloads><download>"
             "<original-url>http://eutils.example/elink?id=1,2</original-url>"
             "<redirect-url></redirect-url><dl-tag>PubMed ELink</dl-tag>"
             "<content-type>text/xml</content-type><content-type2></content-type2>"
             "<cdata-content></cdata-content><content>PGEvPg==</content>"
             "</download></downloads></service></services></fft-rec-log>");
  shared.inputLogsPath = logs.path().wstring();
  CFindFullTextEngine engine(&sink, "8", OZRecord(), "", L"x.pdf", 1, shared);
  CFindFullTextEngine::InputContext input;
  input.SetSource(engine, shared.inputLogsPath);
  std::wstring redirect, type, name;
  std::string data;
  // A batch's URL differs from run to run: the query is found by its tag, whatever its URL.
  ASSERT_TRUE(input.LoadDataFromLogfile(
      ScrapingRules::kServicePubmedElink, CFindFullTextEngine::kPubmedElinkReply,
      L"http://eutils.example/elink?id=2", redirect, type, name, data));
  // The logged content PGEvPg== arrives decoded.
  EXPECT_EQ(data, "<a/>");
  EXPECT_EQ(type, L"text/xml");
  // A page is found by its URL only.
  EXPECT_FALSE(input.LoadDataFromLogfile(
      ScrapingRules::kServicePubmedElink, CFindFullTextEngine::kCandidatePage,
      L"http://eutils.example/elink?id=2", redirect, type, name, data));
  std::wstring query;
  // A PDF candidate with an empty URL gives no query at all, and the false result says so.
  EXPECT_FALSE(CFindFullTextEngine::InputContext::BuildQueryBase(
      ScrapingRules::kServiceDoi, CFindFullTextEngine::kCandidatePdf, L"", query));
}

TEST(FullTextLogTest, LogLookupsQuoteUrlsAsXPathLiterals) {
  // XPath 1.0 literals have no escape for quotes. Single quotes serve unless the text holds one,
  // then double quotes do. With both kinds the text is split at its apostrophes and joined by
  // concat: the last row begins with one, so the first piece is empty, followed by 'a' and ' "b"'.
  // The ampersand stays as it is, since the literal is not XML.
  const struct {
    const wchar_t* text;
    const wchar_t* literal;
  } cases[] = {
      {L"a&b", L"'a&b'"},
      {L"it's", L"\"it's\""},
      {L"say \"x\"", L"'say \"x\"'"},
      {L"'a' \"b\"", L"concat('', \"'\", 'a', \"'\", ' \"b\"')"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFindFullTextEngine::InputContext::QuoteXPathLiteral(c.text), c.literal);
}

TEST(FullTextLogTest, LoggedDataForms) {
  std::string out;
  // The marker goes between "]]" and ">", so the data's own end mark cannot close the section
  // early. The only "]]>" left is the one that ends it.
  FFTRecLogfile::ConvertToCdata("a]]>b", out);
  EXPECT_EQ(out, "<![CDATA[a]]-fft-break-cdata-sequence->b]]>");
  std::string pdf = "%PDF-1.5 rest";
  // 13 bytes shrink to the first 4, enough to show that the data was a PDF. In base64 those 4
  // bytes take 8 characters, the last two of them padding.
  FFTRecLogfile::TruncatePdfData(pdf);
  EXPECT_EQ(pdf, "%PDF");
  EXPECT_EQ(pf::base64Encode(pdf), "JVBERg==");
}

}  // namespace

namespace {

TEST(FullTextLogTest, SignatureFamiliesSumByTens) {
  ScrapingRules rules;
  ASSERT_TRUE(rules.InitFromText(rulesFor("http://journals.example")));
  ASSERT_GE(rules.linkSignatures.signatures.size(), 2u);
  // The fields stand in the order in which signature.stats is filled below: id, name, matches,
  // pages, links.
  struct Case {
    int id;
    const wchar_t* name;
    int matches, pages, links;
  };
  // 7 stands alone in family 0; 12 and 19 form family 10, named after 12; family 30 matched
  // pages without finding links.
  const Case cases[] = {{12, L"twelve", 2, 1, 3},
                        {7, L"seven", 0, 0, 0},
                        {19, L"nineteen", 1, 1, 1},
                        {31, L"thirty-one", 4, 0, 0}};
  FFTSignatureFamiliesStats families;
  ScrapingRules::LinkSignature& signature = *rules.linkSignatures.signatures.front();
  for (const Case& c : cases) {
    // One signature object serves all four cases, its numbers replaced each time, so AddSigStats
    // has to take them at the call and not look at them later.
    signature.stats = {c.id, c.name, c.matches, c.pages, c.links};
    families.AddSigStats(signature);
  }
  std::string out;
  // The families come out by rising number, 0, 10 and 30, although 12 was added before 7.
  families.GenerateLogStats(out);
  const std::string seven =
      R"(<signature-family-stats sig-count="1" links="0" filter-matches="0" base-sig-id="7" base-sig-name="seven"></signature-family-stats>)";
  // Sums of 12 and 19: 3 + 1 = 4 links and 2 + 1 = 3 filter matches from two signatures. The pages
  // are not written out.
  const std::string ten =
      R"(<signature-family-stats sig-count="2" links="4" filter-matches="3" base-sig-id="12" base-sig-name="twelve"></signature-family-stats>)";
  const std::string thirty =
      R"(<signature-family-stats sig-count="1" links="0" filter-matches="4" base-sig-id="31" base-sig-name="thirty-one"></signature-family-stats>)";
  // Each family is written twice, first in the full list and then under its result. Family 10 has
  // links; family 30 has 4 matches but no links; family 0 matched no filter.
  EXPECT_EQ(
      out,
      "<signature-family-stats-all>" + seven + ten + thirty +
          "</signature-family-stats-all><signature-family-stats-by-results>"
          "<signature-family-stats-gotlinks>" +
          ten + "</signature-family-stats-gotlinks><signature-family-stats-gotnolinks>" + thirty +
          "</signature-family-stats-gotnolinks><signature-family-stats-matchednofilters>" + seven +
          "</signature-family-stats-matchednofilters></signature-family-stats-by-results>");
}

}  // namespace
