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
#include "app/testsupport/sync/FullTextTestRules.h"
#include "app/testsupport/sync/SyncTestService.h"
#include "foundation/Common/CStyledString.h"
#include "pf/Base64.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace {

constexpr int kReferences = 1000;

std::string rules(const std::string& origin) {
  const std::string signature = SyncTestService::FullTextPdfSignature();
  SyncTestService::FullTextRulesParts parts;
  parts.signatures = signature;
  return SyncTestService::FullTextRulesDocument(origin, parts);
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
  // The program's own runtime, on the real clock: the figures are those a user would see.
  pf::Runtime runtime;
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
  std::ofstream(file) << pf::base64Encode(rules(server.Origin()));
  ScrapingRules::ResourceCopyPath() = file.wstring();
  // The loopback server has no links service: the rules above are used.
  const std::string origin = server.Origin();
  CFindFullTextTasks::SetWebServerForTesting(std::wstring(origin.begin(), origin.end()));

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  CFindFullTextTasks::AddRecordIds(&sink, ids);
  double longest = 0;
  bool longestInIdle = false;
  long steps = 0, longestAt = 0, over16 = 0;
  while (!sink.done) {
    const auto a = Clock::now();
    (void)runtime.mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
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
