/*
 * Starts a private X server and, on request, a window manager on it, for a program that needs a
 * display of its own. ensure spawns the server, learns its display number through a pipe and
 * points this process's environment at it; ensureWindowManager builds on that and polls the screen
 * until the manager has taken it. The process ids, display name and manager's folder live in
 * file-level variables, so later calls reuse what runs and the exit handlers know what to stop.
 */
#include "pf/qt/VirtualDisplay.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace pf::qt {

namespace {

pid_t gServer = 0;
std::string gName;
pid_t gManager = 0;
std::string gManagerHome;

// The wait after the signal matters: the folder is deleted only once the manager has ended and can
// no longer write to it. Process and folder are checked separately, so this also cleans up when
// only the folder exists.
void stopWindowManager() {
  if (gManager > 0) {
    ::kill(gManager, SIGTERM);
    (void)::waitpid(gManager, nullptr, 0);
    gManager = 0;
  }
  if (!gManagerHome.empty()) {
    std::error_code ec;
    // With an error code the removal reports failure instead of throwing, which matters in a
    // handler that runs at exit.
    std::filesystem::remove_all(gManagerHome, ec);
    gManagerHome.clear();
  }
}

// Whether a window manager holds the screen's manager selection (WM_S0), as every
// ICCCM window manager does once it manages the screen.
bool windowManagerRuns(xcb_connection_t* c) {
  const char name[] = "WM_S0";
  // The 0 asks the server to create the atom if it does not exist yet, so a missing manager shows
  // up as a selection without an owner.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (!atom) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
  const bool held = owner && owner->owner != XCB_NONE;
  ::free(owner);
  ::free(atom);
  return held;
}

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
    // The timeout counts anew for each byte. A timeout and a failed poll both give the empty
    // string.
    if (::poll(&p, 1, seconds * 1000) <= 0) return {};
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    // A server that exits early ends the pipe, because the caller has closed its own write end;
    // without that the wait would last the full timeout.
    if (n <= 0) return {};
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

bool VirtualDisplay::ensure(std::string* error) {
  // A server started earlier is reused, and the environment is set again in case it was changed
  // since.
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
  // The child inherits the pipe's write end under the same number, so that number can be passed as
  // an argument.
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
  // Recorded only after the server has named its display, so a failed start leaves gServer at 0
  // and a later call tries again.
  gServer = pid;
  gName = ":" + number;
  ::setenv("DISPLAY", gName.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  std::atexit(stopVirtualDisplay);
  return true;
}

bool VirtualDisplay::ensureWindowManager(std::string* error) {
  // This also registers the server's exit handler first; handlers run in reverse order, so the
  // manager stops before its server.
  if (!ensure(error)) return false;
  xcb_connection_t* c = xcb_connect(gName.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    if (error) *error = "the X server " + gName + " cannot be reached";
    return false;
  }
  if (windowManagerRuns(c)) {
    xcb_disconnect(c);
    return true;
  }
  // The manager keeps its settings and cache in a folder of its own, not in the home a
  // test prepared.
  char folder[] = "/tmp/refloom-wm-XXXXXX";
  if (!::mkdtemp(folder)) {
    xcb_disconnect(c);
    if (error) *error = "no folder for the window manager's files";
    return false;
  }
  gManagerHome = folder;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // rfind with position 0 is a prefix test. The inherited entries are dropped so that the ones
    // added below are the only ones of their name.
    if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
        entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("DISPLAY=" + gName);
  for (const char* kind : {"CONFIG", "CACHE", "DATA"})
    env.push_back(std::string("XDG_") + kind + "_HOME=" + gManagerHome);
  std::vector<char*> envp;
  // The pointers lead into env's strings, so env must not change from here until the spawn.
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* argv[] = {"openbox", "--sm-disable", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "openbox", &actions, nullptr,
                                     const_cast<char* const*>(argv), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    xcb_disconnect(c);
    // No process was started, so what is left to clear is the folder just made.
    stopWindowManager();
    if (error) *error = "openbox could not be started (is it installed?)";
    return false;
  }
  gManager = pid;
  static bool registered = false;
  // Registered after the server's stop, so that it runs first.
  if (!registered) std::atexit(stopWindowManager);
  registered = true;
  // The manager takes the screen within a moment; a manager that exits or never takes it
  // within 20 seconds is given up.
  bool managing = false;
  // 400 rounds with a pause of 50 ms make the 20 seconds.
  for (int i = 0; i < 400 && !managing; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      // waitpid has already collected this process, so its id must not be signalled or waited for
      // again.
      gManager = 0;
      break;
    }
    managing = windowManagerRuns(c);
    if (!managing) {
      const timespec pause{0, 50'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  xcb_disconnect(c);
  if (!managing) {
    stopWindowManager();
    if (error) *error = "openbox did not take the screen";
    return false;
  }
  return true;
}

// Empty until ensure has succeeded once.
std::string VirtualDisplay::name() {
  return gName;
}

}  // namespace pf::qt
