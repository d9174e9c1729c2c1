// A first sync of a library of 10,000 references, 1,000 of them with a file, through the
// loopback sync service: the library's run is refloom-sync-once, a process of its own, so
// its peak memory is the sync's alone. Prints the run's time and peak memory and what
// reached the service.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/webcall/testsupport/SyncTestService.h"

namespace {

constexpr int kReferences = 10000;
constexpr int kFiles = 1000;

// Runs the helper with these arguments; its exit status, its peak memory in MB and the
// processor time it took on all its threads.
int runHelper(const std::vector<std::string>& arguments, double& peakMB, double& cpuSeconds) {
  std::vector<char*> argv;
  std::string program = REFLOOM_SYNC_ONCE;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  peakMB = usage.ru_maxrss / 1024.0;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/bench-sync-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path work(pattern);
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_RESOURCE_DIR, 0);
  setenv("REFLOOM_SYNC_PASSWORD", "tidewater-42", 1);
  setenv("HOME", work.c_str(), 1);
  setenv("TMPDIR", work.c_str(), 1);
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
    unsetenv(proxy);

  SyncTestService::Service service;
  const std::vector<std::string> side{"--library", (work / "A" / "Library.ozk").string(),
                                      "--home",    (work / "prefs").string(),
                                      "--server",  service.Url()};
  auto with = [&](std::vector<std::string> commands) {
    std::vector<std::string> all = side;
    all.insert(all.end(), commands.begin(), commands.end());
    return all;
  };
  double peak = 0, cpu = 0;
  if (runHelper(with({"add", std::to_string(kReferences), "r", "attach", std::to_string(kFiles)}),
                peak, cpu) != 0) {
    std::fprintf(stderr, "bench_sync: making the library failed\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const int status = runHelper(with({"sync"}), peak, cpu);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::size_t references = 0, files = 0, calls = 0;
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    for (const auto& [id, library] : account.Libraries()) {
      references += library.references.size();
      for (const auto& [guid, resource] : library.resources)
        files += resource.figure ? 0 : 1;
    }
  });
  calls = service.Journal().size();
  std::printf(
      "first sync of %d references (%d with a file): %.2f s (%.0f references/s), %.2f s of "
      "processor time, peak %.1f MB (whole process), %zu calls; the service holds %zu references "
      "and %zu files%s\n",
      kReferences, kFiles, seconds, kReferences / seconds, cpu, peak, calls, references, files,
      status == 0 ? "" : " (the run failed)");
  std::error_code removed;
  std::filesystem::remove_all(work, removed);
  return status == 0 ? 0 : 1;
}
