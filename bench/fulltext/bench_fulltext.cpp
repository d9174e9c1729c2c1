// Find Full Text over 1,000 references against a loopback server: each reference's DOI
// redirects to a publisher page whose link gives a PDF. Prints the time, the peak memory,
// the outcome counts and the longest stretch the main thread spent in one run-loop pass or
// one idle step (goal: under 16 ms).
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "formats/webcall/testsupport/FullTextTestRules.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/CStyledString.h"
#include "pf/Base64.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace {

constexpr int kReferences = 1000;
// As the program does, the main thread sleeps in its run loop between reports instead of
// spinning (a spinning thread is preempted by the workers beside it); a step's figure may
// include up to this wait.
constexpr double kWait = 0.001;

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
  // The main thread's own CPU time beside the wall time: a step whose wall time is far over
  // its CPU time waited for the processor (or a lock), not for its own work.
  const auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  // REFLOOM_BENCH_STEPS=1 lists the steps over 8 ms on the monotonic clock (perf record -k
  // CLOCK_MONOTONIC finds their samples).
  const bool traceSteps = std::getenv("REFLOOM_BENCH_STEPS") != nullptr;
  double longest = 0, longestCpu = 0, longestCpuOfLongest = 0;
  bool longestInIdle = false;
  long steps = 0, longestAt = 0, over16 = 0, cpuOver16 = 0;
  while (!sink.done) {
    rusage before{};
    if (traceSteps) getrusage(RUSAGE_THREAD, &before);
    const auto a = Clock::now();
    const double ca = cpuMs();
    (void)runtime.mainRunLoop().runOnce(pf::RunLoop::Default, kWait, true);
    const auto b = Clock::now();
    const double cb = cpuMs();
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
    const auto c = Clock::now();
    const double cc = cpuMs();
    const double loop = std::chrono::duration<double, std::milli>(b - a).count();
    const double step = std::chrono::duration<double, std::milli>(c - b).count();
    const double cpu = std::max(cb - ca, cc - cb);
    if (std::max(loop, step) > longest) {
      longest = std::max(loop, step);
      longestInIdle = step >= loop;
      longestAt = steps;
      longestCpuOfLongest = step >= loop ? cc - cb : cb - ca;
    }
    longestCpu = std::max(longestCpu, cpu);
    if (traceSteps && std::max(loop, step) > 8) {
      rusage thread{};
      getrusage(RUSAGE_THREAD, &thread);
      std::fprintf(
          stderr,
          "step %ld: %s %.2f ms wall, %.2f ms cpu, %ld waits, %ld preemptions, from "
          "%.6f to %.6f s\n",
          steps, step >= loop ? "idle" : "loop", std::max(loop, step),
          step >= loop ? cc - cb : cb - ca, thread.ru_nvcsw - before.ru_nvcsw,
          thread.ru_nivcsw - before.ru_nivcsw,
          std::chrono::duration<double>((step >= loop ? b : a).time_since_epoch()).count(),
          std::chrono::duration<double>((step >= loop ? c : b).time_since_epoch()).count());
    }
    if (std::max(loop, step) > 16) ++over16;
    if (cpu > 16) ++cpuOver16;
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
      "fulltext: peak memory %.1f MB, longest main-thread step %.2f ms (%s, step %ld of %ld, "
      "%.2f ms of it on the processor)\n",
      usage.ru_maxrss / 1024.0, longest, longestInIdle ? "idle step" : "run-loop pass", longestAt,
      steps, longestCpuOfLongest);
  std::printf(
      "fulltext: %ld main-thread steps over 16 ms; most processor time in a step %.2f ms, "
      "%ld steps over 16 ms of it\n",
      over16, longestCpu, cpuOver16);
  std::filesystem::remove(file);
  return found == kReferences ? 0 : 1;
}
