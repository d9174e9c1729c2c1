// Sync through the loopback sync service, each library's run in refloom-sync-once, a process
// of its own, so that its time, processor time and peak memory are the sync's alone:
// - a first sync of 10,000 references, 1,000 of them with a file, over HTTP (goal: 1,000
//   references/s or better, under 15 s) and over TLS with the service's own certificate;
// - an incremental sync of 10 changed references in a library of 100,000 that synced before
//   (goal: under 1 s). REFLOOM_BENCH_SYNC_REFERENCES sets the large library's size.
// Prints each figure beside its goal, with the machine's load.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/webcall/testsupport/SyncTestService.h"

namespace fs = std::filesystem;

namespace {

constexpr int kReferences = 10000;
constexpr int kFiles = 1000;
constexpr int kLargeLibrary = 100000;
constexpr int kChanges = 10;

struct Run {
  int status = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // on all the helper's threads
  double peakMB = 0;      // the helper's own
};

// The helper's own peak in MB from its report ("sync: 1.234 s, peak 56.7 MB"), 0 without
// one. The kernel's count of a child keeps the peak of the process it was forked from, which
// here holds the service and its journal of every request.
double reportedPeakMB(const std::string& report) {
  const std::size_t line = report.rfind("sync: ");
  if (line == std::string::npos) return 0;
  const std::size_t peak = report.find("peak ", line);
  return peak == std::string::npos ? 0 : std::atof(report.c_str() + peak + 5);
}

// Runs the helper with these arguments; what it writes to its error stream is passed on.
Run runHelper(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = REFLOOM_SYNC_ONCE;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  char reportPattern[] = "/tmp/bench-sync-report-XXXXXX";
  const int report = mkstemp(reportPattern);
  const pid_t pid = fork();
  if (pid == 0) {
    if (report >= 0) dup2(report, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
    if (report >= 0) {
      ::close(report);
      ::unlink(reportPattern);
    }
    return run;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMB = usage.ru_maxrss / 1024.0;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (report >= 0) {
    std::ifstream in(reportPattern);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fputs(text.c_str(), stderr);
    if (const double own = reportedPeakMB(text); own > 0) run.peakMB = own;
    ::close(report);
    ::unlink(reportPattern);
  }
  return run;
}

void printLoad() {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3)
    std::printf("machine load: %.1f %.1f %.1f (1, 5, 15 minutes), %ld cores\n", load[0], load[1],
                load[2], ::sysconf(_SC_NPROCESSORS_ONLN));
}

// One library synced with one service.
struct Side {
  SyncTestService::Service& service;
  fs::path folder;
  std::string caFile;

  std::vector<std::string> with(std::vector<std::string> commands) const {
    std::vector<std::string> all{"--library", (folder / "Library.ozk").string(),
                                 "--home",    (folder / "prefs").string(),
                                 "--server",  service.Url()};
    if (!caFile.empty()) all.insert(all.end(), {"--ca", caFile});
    all.insert(all.end(), commands.begin(), commands.end());
    return all;
  }
};

// A first sync of kReferences with kFiles files; false when it failed.
bool firstSync(const fs::path& work, const char* what, const SyncTestService::Service::Options& o,
               const std::string& caFile) {
  SyncTestService::Service service(o);
  const Side side{service, work / what, caFile};
  if (runHelper(
          side.with({"add", std::to_string(kReferences), "r", "attach", std::to_string(kFiles)}))
          .status != 0) {
    std::fprintf(stderr, "bench_sync: making the library failed\n");
    return false;
  }
  const Run run = runHelper(side.with({"sync"}));
  std::size_t references = 0, files = 0;
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    for (const auto& [id, library] : account.Libraries()) {
      references += library.references.size();
      for (const auto& [guid, resource] : library.resources)
        files += resource.figure ? 0 : 1;
    }
  });
  printLoad();
  std::printf(
      "first sync over %s of %d references (%d with a file): %.2f s (%.0f references/s), "
      "%.2f s of processor time, peak %.1f MB (the sync's process), %zu calls on %zu connections; "
      "the "
      "service holds %zu references and %zu files%s (goal: 1,000 references/s or better, under "
      "15 s)\n",
      what, kReferences, kFiles, run.seconds, kReferences / run.seconds, run.cpuSeconds, run.peakMB,
      service.Journal().size(), service.Connections(), references, files,
      run.status == 0 ? "" : " (the run failed)");
  std::fflush(stdout);
  return run.status == 0 && references == static_cast<std::size_t>(kReferences) &&
         files == static_cast<std::size_t>(kFiles);
}

// An incremental sync of kChanges edited references in a library that synced before.
bool incrementalSync(const fs::path& work, int size) {
  SyncTestService::Service service;
  const Side side{service, work / "large", ""};
  const Run first = runHelper(side.with({"add", std::to_string(size), "big", "sync"}));
  if (first.status != 0) {
    std::fprintf(stderr, "bench_sync: the large library's first sync failed\n");
    return false;
  }
  if (runHelper(side.with({"edit", std::to_string(kChanges), "bench"})).status != 0) return false;
  const std::size_t before = service.Journal().size();
  const std::size_t connectionsBefore = service.Connections();
  const Run run = runHelper(side.with({"sync"}));
  printLoad();
  std::printf(
      "incremental sync of %d changed references in a library of %d: %.3f s, %.2f s of "
      "processor time, peak %.1f MB (the sync's process), %zu calls on %zu connections%s (goal: "
      "under "
      "1 s); its first sync took %.1f s\n",
      kChanges, size, run.seconds, run.cpuSeconds, run.peakMB, service.Journal().size() - before,
      service.Connections() - connectionsBefore, run.status == 0 ? "" : " (the run failed)",
      first.seconds);
  std::fflush(stdout);
  return run.status == 0;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/bench-sync-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work(pattern);
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_RESOURCE_DIR, 0);
  setenv("REFLOOM_SYNC_PASSWORD", "tidewater-42", 1);
  setenv("HOME", work.c_str(), 1);
  setenv("TMPDIR", work.c_str(), 1);
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
    unsetenv(proxy);
  int size = kLargeLibrary;
  if (const char* text = std::getenv("REFLOOM_BENCH_SYNC_REFERENCES")) size = std::atoi(text);

  bool ok = firstSync(work, "HTTP", {}, "");
  std::string certificate, key;
  if (SyncTestService::MakeSelfSignedCertificate(
          work.string(), "localhost", {"DNS:localhost", "IP:127.0.0.1"}, certificate, key))
    ok = firstSync(work, "TLS", {certificate, key}, certificate) && ok;
  else
    std::fprintf(stderr, "bench_sync: no certificate could be made for the TLS run\n");
  if (size > 0) ok = incrementalSync(work, size) && ok;
  std::error_code removed;
  fs::remove_all(work, removed);
  return ok ? 0 : 1;
}
