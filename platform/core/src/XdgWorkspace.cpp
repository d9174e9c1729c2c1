#include "pf/XdgWorkspace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "pf/Runtime.h"

extern char** environ;

namespace pf {

namespace {

// xdg-open usually returns once the handler started; one that lingers is reaped later.
constexpr auto kWaitForOpener = std::chrono::seconds(5);

}  // namespace

Workspace::OpenResult XdgWorkspace::openURL(const std::string& url) {
  if (!isOpenableURL(url)) {
    Runtime::current().log("workspace: refused to open \"" + url + "\"");
    return OpenResult::Refused;
  }
  return spawn(url);
}

Workspace::OpenResult XdgWorkspace::openFile(const std::filesystem::path& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  if (ec || path.empty() || !std::filesystem::exists(abs, ec)) return OpenResult::Refused;
  // An absolute path never starts with '-', so the opener cannot read it as an option.
  return spawn(abs.string());
}

Workspace::OpenResult XdgWorkspace::spawn(const std::string& argument) {
  std::vector<char*> argv{const_cast<char*>(program_.c_str()), const_cast<char*>(argument.c_str()),
                          nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    Runtime::current().log("workspace: cannot run " + program_);
    return OpenResult::NoHandler;
  }
  auto until = std::chrono::steady_clock::now() + kWaitForOpener;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return OpenResult::Opened;
    if (std::chrono::steady_clock::now() > until) {
      std::thread([pid] {
        int s;
        ::waitpid(pid, &s, 0);
      }).detach();
      return OpenResult::Opened;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return OpenResult::Opened;
  return OpenResult::NoHandler;
}

}  // namespace pf
