#include "bench/common/ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace refloom::bench {

ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, bool watchPeak) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ProgramRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (watchPeak) {
    // The child's own high-water mark, read while it runs: the peak that wait4 reports
    // counts this process's memory too, which the child shares until it execs.
    long peakKB = 0;
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0) return run;
      std::ifstream in(statusFile);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKB = std::max(peakKB, std::atol(line.c_str() + 6));
      ::usleep(20000);
    }
    run.peakMB = static_cast<double>(peakKB) * 1024.0 / 1e6;
  } else if (::waitpid(pid, &status, 0) != pid) {
    return run;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace refloom::bench
