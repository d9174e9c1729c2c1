/*
 * Finds the program's executable, starts it as a detached process and passes events to it.
 * LaunchRefloom ties the steps together: it returns at once when the signature is already
 * registered, else it spawns what RefloomProgram finds and polls the registry until the signature
 * appears or the time is up. SendToRefloom starts nothing itself, so a client that may come first
 * calls LaunchRefloom before it.
 */
#include "formats/requests/ProgramLink.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "formats/requests/RequestCodes.h"
#include "pf/KnownFolder.h"
#include "pf/ae/ProcessRegistry.h"

extern char** environ;

namespace Requests {

namespace fs = std::filesystem;

bool IsRefloomRunning() {
  return pf::ae::ProcessRegistry::applicationWithSignature(kApplicationSignature).has_value();
}

std::optional<fs::path> RefloomProgram() {
  std::error_code ec;
  // A path named here is returned without a check, so a wrong one comes to light when
  // LaunchRefloom tries to spawn it. An empty value counts as unset.
  if (const char* named = std::getenv("REFLOOM_PROGRAM"); named && *named) return fs::path(named);
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = self.parent_path() / "refloom";
    if (fs::is_regular_file(beside, ec)) return beside;
  }
  if (const char* path = std::getenv("PATH")) {
    std::string all(path);
    // Walks the entries between colons; "/a::/b" gives "/a", an empty entry that end > start
    // skips, and "/b", after which start is 7, past the size of 6, and the loop ends.
    for (std::size_t start = 0; start <= all.size();) {
      const std::size_t end = std::min(all.find(':', start), all.size());
      const fs::path candidate = fs::path(all.substr(start, end - start)) / "refloom";
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return std::nullopt;
}

bool LaunchRefloom(bool headless, double waitSeconds, std::string& why) {
  if (IsRefloomRunning()) return true;
  const std::optional<fs::path> program = RefloomProgram();
  if (!program) {
    why = "Refloom is not running and no refloom program was found (set REFLOOM_PROGRAM)";
    return false;
  }
  std::vector<std::string> args{program->string()};
  if (headless) args.emplace_back("--headless");
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete before this loop and stay
  // unchanged until the spawn.
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program outlives the client: a session of its own, its output to nowhere.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program->c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number and does not report through errno.
  if (spawned != 0) {
    why = program->string() + " could not be started";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(waitSeconds * 1000));
  // A successful spawn says just that the process exists; it can be reached once it has registered
  // its signature. The steady clock keeps the wait right when the system time is changed.
  while (std::chrono::steady_clock::now() < until) {
    if (IsRefloomRunning()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "Refloom was started but does not answer";
  return false;
}

fs::path SearchableLibrariesFile() {
  const std::optional<std::string> data =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, false);
  // The path is empty when the user's data folder is not known, so callers test for that.
  return data ? fs::path(*data) / "Refloom" / "SearchableLibraries" : fs::path();
}

pf::ae::Status SendToRefloom(pf::ae::Manager& events, pf::ae::Event event, pf::ae::Event& reply,
                             double timeoutSeconds) {
  return events.send(event, &reply, pf::ae::SendMode::WaitReply, timeoutSeconds);
}

}  // namespace Requests
