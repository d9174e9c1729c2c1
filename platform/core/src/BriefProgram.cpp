#include "platform/core/src/BriefProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace pf {

BriefProgramOutcome runBriefProgram(const std::vector<std::string>& argv,
                                    std::chrono::milliseconds wait) {
  if (argv.empty()) return BriefProgramOutcome::NotStarted;
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv.front().c_str(), nullptr, nullptr, args.data(), environ) != 0)
    return BriefProgramOutcome::NotStarted;
  const auto until = std::chrono::steady_clock::now() + wait;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return BriefProgramOutcome::StillRunning;
    if (std::chrono::steady_clock::now() > until) {
      std::thread([pid] {
        int s = 0;
        ::waitpid(pid, &s, 0);
      }).detach();
      return BriefProgramOutcome::StillRunning;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? BriefProgramOutcome::Succeeded
                                                       : BriefProgramOutcome::Failed;
}

}  // namespace pf
