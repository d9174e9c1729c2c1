// The scheduler against loopback servers: a batch of references searched four at a time
// from the idle loop, each ending with its outcome and the batch with one completion; a
// cancel ends it with none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/FFTRecLogfile.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "formats/webcall/testsupport/FullTextTestRules.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/CStyledString.h"
#include "pf/Base64.h"
#include "pf/TextConversion.h"
#include "pf/Timer.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

std::string schedulerRules(const std::string& origin) {
  const std::string signature = SyncTestService::FullTextPdfSignature("on-got-links");
  SyncTestService::FullTextRulesParts parts;
  parts.signatures = signature;
  return SyncTestService::FullTextRulesDocument(origin, parts);
}

// A library as the scheduler sees it: references by id, and what became of them.
struct LibrarySink : IFindFullTextRecSink {
  bool IsPaused() override { return paused; }
  bool OnGetRec(const std::string& id, OZRecord& record, std::string& queryText) override {
    const auto it = records.find(id);
    if (it == records.end()) return false;
    record = it->second;
    queryText.clear();
    ++running;
    most = std::max(most, running);
    return true;
  }
  bool OnAttachFile(const std::string& id, const std::wstring& name, const std::wstring&,
                    const char* data, long length, bool) override {
    results[id] = "Found PDF";
    stored[name] = std::string(data, static_cast<std::size_t>(length));
    return true;
  }
  bool OnAttachUrl(const std::string& id, const std::wstring&) override {
    results[id] = "Found URL";
    return true;
  }
  void OnNotFound(const std::string& id) override { results[id] = "Not Found"; }
  void OnRecComplete(const std::string&, bool) override { --running; }
  void OnComplete() override { ++completions; }

  bool paused = false;
  std::map<std::string, OZRecord> records;
  std::map<std::string, std::string> results;
  std::map<std::wstring, std::string> stored;
  int running = 0, most = 0, completions = 0;
};

struct FullTextSchedulerTest : ::testing::Test {
  FullTextSchedulerTest() {
    scratch.write("rules.b64", pf::base64Encode(schedulerRules(server.Origin())));
    ScrapingRules::ResourceCopyPath() = (scratch / "rules.b64").wstring();
    CFindFullTextTasks::ResetForTesting();
    CFindFullTextTasks::SetDomainAccessClock([this] { return now += 1; });
    // This server knows no links service: the shipped rules are used.
    CFindFullTextTasks::SetWebServerForTesting(pf::utf8ToWideReplacing(server.Origin()));
  }
  ~FullTextSchedulerTest() override {
    idleTimer->invalidate();
    CFindFullTextTasks::ResetForTesting();
    CFindFullTextTasks::SetWebServerForTesting({});
    CFindFullTextEngine::InputContext::alertHandler() = nullptr;
    ScrapingRules::ResourceCopyPath().clear();
  }

  // What the program's idle handler does between events.
  static void idle() {
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
  }

  // The rules are in place before the test's first request: a reference of a library of
  // its own is searched first.
  void initialise() {
    LibrarySink first;
    first.records["first"] = OZRecord();
    CFindFullTextTasks::AddRecordIds(&first, {"first"});
    ASSERT_TRUE(runtime.driver().runUntil([&] {
      idle();
      return first.completions > 0;
    }));
    server.ClearJournal();
  }

  void addReference(const std::string& id, const std::string& doi) {
    OZRecord record;
    record.SetField(HVServices::Fields::kAuthor, CStyledString(L"Fenwick, Ada"));
    record.SetField(HVServices::Fields::kYear, CStyledString(L"2001"));
    record.SetField(
        HVServices::Fields::kTitle,
        CStyledString(std::wstring(L"Paper " + std::wstring(id.begin(), id.end())).c_str()));
    record.SetField(HVServices::Fields::kDoi,
                    CStyledString(std::wstring(doi.begin(), doi.end()).c_str()));
    sink.records[id] = record;
    ids.push_back(id);
    if (doi.find("found") != std::string::npos) {
      const std::string name = doi.substr(doi.find('/') + 1);
      server.ServePage("/doi/" + doi,
                       {302, "text/html", "", {{"Location", "/landing/" + name}}, false});
      server.ServePage(
          "/landing/" + name,
          {200, "text/html", "<a href=\"/files/" + name + ".pdf\">PDF</a>", {}, false});
      server.ServePage("/files/" + name + ".pdf",
                       {200, "application/pdf", "%PDF-1.4 " + name, {}, false});
    }
  }

  pf::test::TestRuntime runtime;
  // The program's idle timer: a download's report can hand the idle tasks work that starts
  // the next download, so they run between events and not only when a run ends.
  pf::Ref<pf::Timer> idleTimer = pf::Timer::scheduled(0.05, true, [](pf::Timer&) { idle(); });
  pf::test::TempDir scratch;
  SyncTestService::Service server;
  double now = 1000;
  LibrarySink sink;
  std::vector<std::string> ids;
};

TEST_F(FullTextSchedulerTest, ABatchEndsInItsGroupsFourAtATime) {
  initialise();
  for (int i = 0; i < 9; ++i)
    addReference("r" + std::to_string(i), "10.5555/found" + std::to_string(i));
  addReference("missing", "10.5555/nowhere");
  addReference("no-doi", "");
  ids.push_back("deleted");  // gone from the library before its turn
  CFindFullTextTasks::AddRecordIds(&sink, ids);
  // With the rules in place the first four start at once.
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(&sink).size() + CFindFullTextTasks::ActiveTaskCount(),
            ids.size());
  EXPECT_EQ(CFindFullTextTasks::WillExceedMaxRecordLimit(250 - 12 + 3), 3);
  // The first request is kept back until four searches are under way at once: on a busy
  // machine a search could otherwise end before the fourth began.
  server.Script(SyncTestService::ScriptedFault(SyncTestService::ScriptedFault::Kind::hold));
  ASSERT_TRUE(runtime.driver().runUntil([&] {
    idle();
    EXPECT_LE(CFindFullTextTasks::ActiveTaskCount(), 4u);
    return server.Held() == 1 && CFindFullTextTasks::ActiveTaskCount() == 4;
  }));
  server.Release();
  ASSERT_TRUE(runtime.driver().runUntil([&] {
    idle();
    EXPECT_LE(CFindFullTextTasks::ActiveTaskCount(), 4u);
    return sink.completions > 0;
  }));
  EXPECT_EQ(sink.completions, 1);
  EXPECT_EQ(sink.most, 4);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(sink.results["r" + std::to_string(i)], "Found PDF") << i;
  EXPECT_EQ(sink.results["missing"], "Not Found");
  EXPECT_EQ(sink.results["no-doi"], "Not Found");
  // Stored under the reference's own file name (its first author comes from the engine,
  // which this test does not load).
  const std::wstring name = CFindFullTextTasks::MakeFilenameFromRec(sink.records["r3"]);
  EXPECT_EQ(name.substr(name.size() - 18), L"-2001-Paper r3.pdf");
  EXPECT_EQ(sink.stored[name], "%PDF-1.4 found3");
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(&sink));
  EXPECT_EQ(CFindFullTextTasks::ActiveTaskCount(), 0u);

  // With the rules loaded, a session's resolver is usable unless they exclude its host.
  std::wstring resolver;
  for (const auto& [address, usable] : {std::pair{"https://Old.Resolver.example/openurl", false},
                                        std::pair{"https://campus.example/openurl", true}}) {
    auto& session = CFindFullTextTasks::GetSessionSettings();
    ASSERT_TRUE(session.StartSession(address, "", "", 8, 8, nullptr, 0));
    EXPECT_EQ(CFindFullTextTasks::CanUseOpenURLResolver(resolver), usable) << address;
    EXPECT_EQ(resolver, usable ? pf::utf8ToWideReplacing(address) : L"") << address;
    session.Reset();
  }
}

// An answer whose header is over its bounds is no download: neither a header line over
// 16 KB (whose rest once passed for the file) nor 10,000 cookies of 4 KB (once read a byte at a
// time, 78 s a download); the reference is not found, at once.
TEST_F(FullTextSchedulerTest, AnAnswerWithAnOversizedHeaderIsNoDownload) {
  initialise();
  std::vector<std::pair<std::string, std::string>> cookies;
  for (int i = 0; i < 10000; ++i)
    cookies.emplace_back(
        "Set-Cookie", "crumb" + std::to_string(i) + "=" + std::string(4096 - 16, 'v') + "; Path=/");
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
  } rows[] = {
      // What follows 16 KB of the line reads as the file: it says it is a PDF.
      {"a header line over 16 KB", {{"X-Padding", std::string(16384, 'p') + "%PDF-1.4 forged"}}},
      {"10,000 cookies of 4 KB", cookies},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string id = "h" + std::to_string(n++);
    addReference(id, "10.5555/found-" + id);
    server.ServePage("/files/found-" + id + ".pdf",
                     {200, "application/pdf", "%PDF-1.4 " + id, row.headers, false});
    LibrarySink one;
    one.records[id] = sink.records[id];
    const auto began = std::chrono::steady_clock::now();
    CFindFullTextTasks::AddRecordIds(&one, {id});
    ASSERT_TRUE(runtime.driver().runUntil(
        [&] {
          idle();
          return one.completions > 0;
        },
        60));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_EQ(one.results[id], "Not Found");
    EXPECT_TRUE(one.stored.empty());
  }
}

TEST_F(FullTextSchedulerTest, ACancelEndsTheBatchWithoutItsCompletion) {
  initialise();
  for (int i = 0; i < 6; ++i)
    addReference("r" + std::to_string(i), "10.5555/found" + std::to_string(i));
  server.Script(SyncTestService::ScriptedFault(SyncTestService::ScriptedFault::Kind::hold));
  CFindFullTextTasks::AddRecordIds(&sink, ids);
  ASSERT_TRUE(runtime.driver().runUntil([&] {
    idle();
    return server.Held() == 1;
  }));
  CFindFullTextTasks::CancelTasksForSink(&sink);
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(&sink));
  EXPECT_EQ(CFindFullTextTasks::ActiveTaskCount(), 0u);
  server.Release();
  runtime.driver().runFor(1);
  idle();
  EXPECT_EQ(sink.completions, 0);
}

TEST_F(FullTextSchedulerTest, WithoutRulesTheReferencesAreFinishedNotLeftWaiting) {
  ScrapingRules::ResourceCopyPath() = (scratch / "none.b64").wstring();
  addReference("a", "10.5555/found1");
  std::string alert;
  CFindFullTextEngine::InputContext::alertHandler() = [&](const std::string& text) {
    alert = text;
  };
  CFindFullTextTasks::AddRecordIds(&sink, ids);
  ASSERT_TRUE(runtime.driver().runUntil([&] {
    idle();
    return sink.completions > 0;
  }));
  EXPECT_EQ(sink.completions, 1);
  // Told that the web server has no links service, by its address.
  EXPECT_NE(alert.find(server.Origin()), std::string::npos) << alert;
  EXPECT_TRUE(sink.results.empty());
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(&sink));
}

TEST_F(FullTextSchedulerTest, BatchedPubMedQueriesReachEverySearchOfTheBatch) {
  SyncTestService::FullTextRulesParts parts;
  parts.services =
      R"(<service order="1" type="PubMed ELink"/><service order="2" type="PubMed PMID ESearch"/>)";
  parts.pubmedOrigin = server.Origin();
  const std::string signature = SyncTestService::FullTextPdfSignature("on-got-links");
  parts.signatures = signature;
  scratch.write("rules.b64",
                pf::base64Encode(SyncTestService::FullTextRulesDocument(server.Origin(), parts)));
  const std::string origin = server.Origin();
  // Every PMID asked for is known, which confirms it for the ELink query.
  server.ServeCalls("/esearch", [](const SyncTestService::JournalEntry&) {
    std::string list;
    for (int i = 1; i <= 6; ++i)
      list += "<Id>" + std::to_string(700 + i) + "</Id>";
    return SyncTestService::Page{
        200,
        "text/xml",
        "<eSearchResult><Count>6</Count><IdList>" + list + "</IdList></eSearchResult>",
        {},
        false};
  });
  server.ServeCalls("/elink", [origin](const SyncTestService::JournalEntry& entry) {
    std::string sets;
    std::string asked = entry.query.at("id") + ",";
    for (std::size_t at; (at = asked.find(',')) != std::string::npos; asked.erase(0, at + 1))
      sets += "<IdUrlSet><Id>" + asked.substr(0, at) + "</Id><ObjUrl><Url>" + origin +
              "/landing/p" + asked.substr(0, at) +
              "</Url><Attribute>full-text online</Attribute></ObjUrl></IdUrlSet>";
    return SyncTestService::Page{
        200,
        "text/xml",
        "<eLinkResult><LinkSet><IdUrlList>" + sets + "</IdUrlList></LinkSet></eLinkResult>",
        {},
        false};
  });
  for (int i = 1; i <= 6; ++i) {
    const std::string id = "b" + std::to_string(i), pmid = std::to_string(700 + i);
    OZRecord record;
    record.SetField(HVServices::Fields::kTitle, CStyledString(L"Batched"));
    record.SetField(HVServices::Fields::kVolume, CStyledString(L"12"));
    record.SetField(HVServices::Fields::kPages, CStyledString(L"101-110"));
    record.SetField(HVServices::Fields::kYear, CStyledString(L"2001"));
    record.SetField(HVServices::Fields::kAccessionNumber,
                    CStyledString(pf::utf8ToWideReplacing(pmid).c_str()));
    sink.records[id] = record;
    ids.push_back(id);
    server.ServePage("/landing/p" + pmid,
                     {200, "text/html", "<a href=\"/files/" + pmid + ".pdf\">PDF</a>", {}, false});
    server.ServePage("/files/" + pmid + ".pdf",
                     {200, "application/pdf", "%PDF-1.4 " + pmid, {}, false});
  }
  // Four searches share one ESearch and one ELink request; the last two follow on their own.
  CFindFullTextTasks::AddRecordIds(&sink, ids);
  ASSERT_TRUE(runtime.driver().runUntil(
      [&] {
        idle();
        return sink.completions > 0;
      },
      120));
  for (const std::string& id : ids)
    EXPECT_EQ(sink.results[id], "Found PDF") << id;
}

}  // namespace
