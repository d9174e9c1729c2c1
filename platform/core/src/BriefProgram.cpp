/*
 * Starts a program without a shell and polls for its end until the given time has passed.
 * briefProgramPath picks the file to run; a program that outlasts the wait is left running and is
 * reaped by a background thread.
 */
#include "platform/core/src/BriefProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

extern char** environ;

namespace pf {

namespace {

// The program by a name on PATH, looked up only in absolute folders: an empty or relative
// entry would run whatever the working folder holds under that name.
std::string briefProgramPath(const std::string& name) {
  // A name with a slash is used as it stands, without a search of PATH.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  for (std::string_view dirs = path ? path : ""; !dirs.empty();) {
    const std::size_t colon = dirs.find(':');
    const std::filesystem::path dir(std::string(dirs.substr(0, colon)));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    std::error_code error;
    const std::filesystem::path candidate = dir / name;
    // The file test is needed because folders pass X_OK too; its error overload keeps an
    // unreadable entry from throwing.
    if (dir.is_absolute() && std::filesystem::is_regular_file(candidate, error) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return std::string();
}

}  // namespace

BriefProgramOutcome runBriefProgram(const std::vector<std::string>& argv,
                                    std::chrono::milliseconds wait) {
  if (argv.empty()) return BriefProgramOutcome::NotStarted;
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string program = briefProgramPath(argv.front());
  pid_t pid = 0;
  if (program.empty() ||
      ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ) != 0)
    return BriefProgramOutcome::NotStarted;
  const auto until = std::chrono::steady_clock::now() + wait;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    // The child's outcome cannot be learned, for instance because it was already reaped elsewhere;
    // an interrupted call just goes on to the next round.
    if (r < 0 && errno != EINTR) return BriefProgramOutcome::StillRunning;
    // Tested after waitpid, so even a wait of zero polls once.
    if (std::chrono::steady_clock::now() > until) {
      // Someone must collect the child when it ends, or it would stay a zombie. pid is copied
      // because this function returns first.
      std::thread([pid] {
        int s = 0;
        ::waitpid(pid, &s, 0);
      }).detach();
      return BriefProgramOutcome::StillRunning;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Ending by a signal counts as Failed, like a nonzero exit status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? BriefProgramOutcome::Succeeded
                                                       : BriefProgramOutcome::Failed;
}

}  // namespace pf
