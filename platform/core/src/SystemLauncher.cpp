/*
 * Lists folders where a known application may be installed, and starts a program without waiting
 * for it. applicationCopies() gives candidates in order of preference and an empty list for an
 * unknown identifier. launch() starts one executable with one argument and leaves a detached
 * thread to collect its exit status.
 */
#include "pf/SystemLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>

#include "pf/KnownFolder.h"

extern char** environ;

namespace pf {

std::vector<std::filesystem::path> SystemLauncher::applicationCopies(std::string_view id) {
  struct Known {
    std::string_view id;
    std::vector<const char*> folders;
  };
  static const Known known[] = {
      {"com.google.Chrome", {"/opt/google/chrome"}},
      {"com.microsoft.edgemac", {"/opt/microsoft/msedge"}},
      {"org.mozilla.firefox", {"/usr/lib/firefox", "/usr/lib/firefox-esr", "/opt/firefox"}},
  };
  std::vector<std::filesystem::path> copies;
  // The word processor is the stand-in installed with the program: the running program's
  // own folder when it holds one, then the packaged copy.
  if (id == "com.microsoft.Word") {
    std::error_code ec;
    if (const auto exe = KnownFolder::executable()) {
      const std::filesystem::path own = std::filesystem::path(*exe).parent_path();
      // The error_code form makes a path that cannot be examined count as absent and does not
      // throw.
      if (std::filesystem::is_regular_file(own / "wordhost", ec)) copies.push_back(own);
    }
    const std::filesystem::path packaged = "/usr/lib/refloom/bin";
    // Avoids listing the packaged folder twice when the program runs from it.
    if (copies.empty() || copies.front() != packaged) copies.push_back(packaged);
  }
  for (const auto& k : known)
    if (k.id == id)
      for (const char* folder : k.folders)
        copies.emplace_back(folder);
  return copies;
}

bool SystemLauncher::launch(const std::filesystem::path& executable, const std::string& argument) {
  // posix_spawn does not search PATH, so a relative path would depend on the current folder.
  if (executable.empty() || !executable.is_absolute()) return false;
  const std::string program = executable.string();
  // No shell is involved: the argument arrives as one string, spaces and quotes included. The list
  // must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                          nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // Nobody waits for it; this reaps it when it ends.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace pf
