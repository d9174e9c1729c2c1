#include "pf/qt/VirtualDisplay.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace pf::qt {

namespace {

pid_t gServer = 0;
std::string gName;

void stopVirtualDisplay() {
  if (gServer <= 0) return;
  ::kill(gServer, SIGTERM);
  int status = 0;
  (void)::waitpid(gServer, &status, 0);
  gServer = 0;
}

// The display number the server writes once it listens, or empty after seconds.
std::string readDisplayNumber(int fd, int seconds) {
  std::string number;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) <= 0) return {};
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return {};
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

bool VirtualDisplay::ensure(std::string* error) {
  if (gServer > 0) {
    ::setenv("DISPLAY", gName.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    return true;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    if (error) *error = "no pipe for the X server";
    return false;
  }
  const std::string fdText = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",        "-displayfd", fdText.c_str(), "-screen",  "0",
                        "1440x900x24", "-nolisten",  "tcp",          "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    if (error) *error = "Xvfb could not be started (is it installed?)";
    return false;
  }
  const std::string number = readDisplayNumber(fds[0], 20);
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGTERM);
    (void)::waitpid(pid, nullptr, 0);
    if (error) *error = "Xvfb did not say which display it serves";
    return false;
  }
  gServer = pid;
  gName = ":" + number;
  ::setenv("DISPLAY", gName.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  std::atexit(stopVirtualDisplay);
  return true;
}

std::string VirtualDisplay::name() {
  return gName;
}

}  // namespace pf::qt
