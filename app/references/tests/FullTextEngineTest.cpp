// One reference's search against loopback servers: its DOI leads to a publisher page whose
// signature gives the PDF, which is attached; an abstract page gives a URL; nothing gives
// "not found". Also the PDF test and the DOI field's reading.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "HVServices/FieldIds.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"
#include "app/testsupport/sync/FullTextTestRules.h"
#include "app/testsupport/sync/SyncTestService.h"
#include "foundation/Common/CStyledString.h"
#include "pf/test/TestRuntime.h"

namespace {

// What a library would be told of its references.
struct RecordingSink : IFindFullTextRecSink {
  bool IsPaused() override { return false; }
  bool OnGetRec(const std::string&, OZRecord&, std::string&) override { return false; }
  bool OnAttachFile(const std::string& id, const std::wstring& name, const std::wstring& url,
                    const char* data, long length, bool) override {
    results[id] = "pdf";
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
  parts.domainAccess = R"(<excluded-domains><host-filter text="blocked.example"/></excluded-domains>
  <restricted-domains generic-query-delay="0" same-task-query-delay="0" query-delay-override="60000"/>)";
  parts.doiExtra =
      R"(<field-labels><leading-field-labels><field-label order="1" text="doi"/></leading-field-labels></field-labels>)";
  const std::string signatures = SyncTestService::FullTextPdfSignature("on-got-links") + "\n  " +
                                 std::string(SyncTestService::kFullTextAbstractSignature);
  parts.signatures = signatures;
  return SyncTestService::FullTextRulesDocument(origin, parts);
}

struct FullTextEngineTest : ::testing::Test {
  FullTextEngineTest() : access([this] { return now += 1; }) {
    const std::string pdf = "%PDF-1.4 invented paper";
    server.ServePage("/doi/10.5555/found",
                     {302, "text/html", "", {{"Location", "/landing/found"}}, false});
    server.ServePage("/landing/found", {200,
                                        "text/html",
                                        "<html><a href=\"/about\">About</a> "
                                        "<a href=\"../files/Found.pdf\">PDF</a></html>",
                                        {},
                                        false});
    server.ServePage("/files/Found.pdf", {200, "application/pdf", pdf, {}, false});
    server.ServePage("/doi/10.5555/abstract",
                     {200, "text/html", "<p>Abstract</p><a href=\"/more\">more</a>", {}, false});
    server.ServePage("/more", {200, "text/html", "<p>nothing</p>", {}, false});
    server.ServePage("/doi/10.5555/blocked",
                     {302, "text/html", "", {{"Location", "http://blocked.example/x.pdf"}}, false});
    EXPECT_TRUE(rules.InitFromText(rulesFor(server.Origin())));
    access.SetRules(rules.domainAccess);
    shared.rules = &rules;
    shared.access = &access;
  }

  void search(const std::string& id, const wchar_t* doi) {
    OZRecord record;
    if (doi) record.SetField(HVServices::Fields::kDoi, CStyledString(doi));
    CFindFullTextEngine engine(&sink, id, record, "", L"Fenwick-2001-Invented.pdf", ++task, shared);
    // As the scheduler's idle step does.
    ASSERT_TRUE(runtime.driver().runUntil(
        [&] {
          access.Refresh();
          return engine.RunTaskLoop();
        },
        60));
  }

  pf::test::TestRuntime runtime;
  SyncTestService::Service server;
  ScrapingRules rules;
  double now = 1000;  // each reading is a second later
  CFullTextDomainAccessMgr access;
  CFindFullTextEngine::Shared shared;
  RecordingSink sink;
  long task = 0;
};

TEST_F(FullTextEngineTest, EachReferenceEndsWithItsOutcome) {
  search("1", L"DOI: 10.5555/found");
  search("2", L"\r\nnot a doi\rdoi 10.5555/abstract");
  search("3", nullptr);
  search("4", L"10.5555/blocked");
  EXPECT_EQ(sink.results["1"], "pdf");
  EXPECT_EQ(sink.files["1"], "%PDF-1.4 invented paper");
  EXPECT_EQ(sink.names["1"], L"Fenwick-2001-Invented.pdf");
  EXPECT_EQ(sink.results["2"], "url");
  EXPECT_EQ(sink.urls["2"], std::wstring(L"http://127.0.0.1:") + std::to_wstring(server.Port()) +
                                L"/doi/10.5555/abstract");
  EXPECT_EQ(sink.results["3"], "not found");
  // The redirect to an excluded host is not followed.
  EXPECT_EQ(sink.results["4"], "not found");
  for (const char* id : {"1", "2", "3", "4"})
    EXPECT_TRUE(sink.completed[id]) << id;
  for (const auto& entry : server.Journal())
    EXPECT_EQ(entry.path.find("/about"), std::string::npos) << "only the PDF link is followed";
}

TEST_F(FullTextEngineTest, ACancelledSearchTellsTheSinkNothing) {
  OZRecord record;
  record.SetField(HVServices::Fields::kDoi, CStyledString(L"10.5555/found"));
  CFindFullTextEngine engine(&sink, "9", record, "", L"x.pdf", 99, shared);
  EXPECT_FALSE(engine.RunTaskLoop());
  engine.Cancel();
  EXPECT_TRUE(engine.RunTaskLoop());
  runtime.driver().runFor(1);
  EXPECT_TRUE(sink.results.empty());
  EXPECT_TRUE(sink.completed.empty());
}

TEST(FullTextPdfTest, WhatCountsAsAPdf) {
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
  EXPECT_EQ(link.url, L"https://doi.example/10.1000/a%28b%29%3Bc");
}

}  // namespace
