// Find Full Text over 1,000 references against a loopback server: each reference's DOI
// redirects to a publisher page whose link gives a PDF. Prints the time, the peak memory,
// the outcome counts and the longest stretch the main thread spent in one run-loop pass or
// one idle step (goal: under 16 ms).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "app/testsupport/sync/SyncTestService.h"
#include "foundation/Common/CStyledString.h"
#include "pf/test/TestRuntime.h"

namespace {

constexpr int kReferences = 1000;

std::string encode(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned int n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(digits[(n >> 18) & 63]);
    out.push_back(digits[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? digits[n & 63] : '=');
  }
  return out;
}

std::string rules(const std::string& origin) {
  return R"xml(<fulltext-rules>
 <services><service order="1" type="DOI"/></services>
 <domain-access><restricted-domains generic-query-delay="0" same-task-query-delay="0" query-delay-override="60000"/>
  <unrestricted-domains><host-filter text="127.0.0.1"/></unrestricted-domains></domain-access>
 <doi><query-url prefix=")xml" +
         origin + R"xml(/doi/"/></doi>
 <pubmed><batch-query max-records="5"/><elink><query-url prefix="http://pubmed.example/"/>
  <elink-response><elink-linktype query="q"><elink-element type="url" name="U"/>
   <elink-element type="attribute" name="A"/><elink-element type="idurlset" name="I"/>
   <elink-element type="id" name="D"/><elink-element type="objurl" name="O"/>
   <elink-attribute type="pdf" text="pdf"/></elink-linktype></elink-response></elink>
  <esearch><query><query-url prefix="http://pubmed.example/s"/><boolean-and text="a"/><boolean-or text="o"/>
   <paren-open text="("/><paren-close text=")"/><fieldtag-pmid text="p"/><fieldtag-firstauthor text="f"/>
   <fieldtag-year text="y"/><fieldtag-journal text="j"/><fieldtag-volume text="v"/><fieldtag-issue text="i"/>
   <fieldtag-startpage text="s"/></query>
   <response><query-count query="c"/><query-pmid query="p"/></response></esearch></pubmed>
 <signatures>
  <signature order="1" name="publisher pdf" type="pdf">
   <filter type="url" where="exactPathStart" text="/landing/"/>
   <scraping-rule type="element-attribute" element="a" attribute="href">
    <scraping-rule-tag type="attribute" text="href"/><scraping-rule-tag type="attribute" text=".pdf"/>
   </scraping-rule>
  </signature>
 </signatures>
</fulltext-rules>)xml";
}

struct Sink : IFindFullTextRecSink {
  bool IsPaused() override { return false; }
  bool OnGetRec(const std::string& id, OZRecord& record, std::string& query) override {
    record = records.at(id);
    query.clear();
    return true;
  }
  bool OnAttachFile(const std::string& id, const std::wstring&, const std::wstring&, const char*,
                    long length, bool) override {
    outcome[id] = "Found PDF";
    bytes += length;
    return true;
  }
  bool OnAttachUrl(const std::string& id, const std::wstring&) override {
    outcome[id] = "Found URL";
    return true;
  }
  void OnNotFound(const std::string& id) override { outcome[id] = "Not Found"; }
  void OnRecComplete(const std::string&, bool) override {}
  void OnComplete() override { done = true; }

  std::map<std::string, OZRecord> records;
  std::map<std::string, std::string> outcome;
  long long bytes = 0;
  bool done = false;
};

}  // namespace

int main() {
  pf::test::TestRuntime runtime;
  SyncTestService::Service server;
  const std::string page(20000, ' ');
  const std::string pdf = "%PDF-1.4\n" + std::string(30000, 'x');
  Sink sink;
  std::vector<std::string> ids;
  for (int i = 0; i < kReferences; ++i) {
    const std::string n = std::to_string(i);
    server.ServePage("/doi/10.5555/p" + n,
                     {302, "text/html", "", {{"Location", "/landing/p" + n}}, false});
    server.ServePage(
        "/landing/p" + n,
        {200, "text/html", page + "<a href=\"/files/p" + n + ".pdf\">PDF</a>", {}, false});
    server.ServePage("/files/p" + n + ".pdf", {200, "application/pdf", pdf, {}, false});
    OZRecord record;
    record.SetField(
        HVServices::Fields::kDoi,
        CStyledString(std::wstring(L"10.5555/p" + std::wstring(n.begin(), n.end())).c_str()));
    sink.records["r" + n] = record;
    ids.push_back("r" + n);
  }
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "bench-fulltext-rules.b64";
  std::ofstream(file) << encode(rules(server.Origin()));
  ScrapingRules::ResourceCopyPath() = file.wstring();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  CFindFullTextTasks::AddRecordIds(&sink, ids);
  double longest = 0;
  bool longestInIdle = false;
  long steps = 0, longestAt = 0, over16 = 0;
  while (!sink.done) {
    const auto a = Clock::now();
    runtime.driver().runDue();
    const auto b = Clock::now();
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
    const auto c = Clock::now();
    const double loop = std::chrono::duration<double, std::milli>(b - a).count();
    const double step = std::chrono::duration<double, std::milli>(c - b).count();
    if (std::max(loop, step) > longest) {
      longest = std::max(loop, step);
      longestInIdle = step >= loop;
      longestAt = steps;
    }
    if (std::max(loop, step) > 16) ++over16;
    ++steps;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  int found = 0;
  for (const auto& [id, result] : sink.outcome)
    found += result == "Found PDF";
  std::printf("fulltext: %d references in %.2f s (%.1f per second), %d PDFs found (%lld bytes)\n",
              kReferences, seconds, kReferences / seconds, found, sink.bytes);
  std::printf(
      "fulltext: peak memory %.1f MB, longest main-thread step %.2f ms (%s, step %ld of %ld)\n",
      usage.ru_maxrss / 1024.0, longest, longestInIdle ? "idle step" : "run-loop pass", longestAt,
      steps);
  std::printf("fulltext: %ld main-thread steps over 16 ms\n", over16);
  std::filesystem::remove(file);
  return found == kReferences ? 0 : 1;
}
