/*
 * Asks the desktop's xdg-mime tool which application opens PDF files and turns its answer into a
 * name. The child's output is read through a pipe, its exit status is checked, and the first line
 * is cut down to a bare name. Whatever fails on the way leads to "Preview".
 */
#include "app/core/Application/DefaultPdfApplication.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

pf::String DefaultPDFApplicationName() {
  const pf::String fallback = pf::String::literal("Preview");
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fallback;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char arg0[] = "xdg-mime", arg1[] = "query", arg2[] = "default", arg3[] = "application/pdf";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "xdg-mime", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent's write end is closed by now; while it stayed open, the read loop would never see
  // the end of the output.
  std::string out;
  if (spawned == 0) {
    char buf[512];
    for (;;) {
      ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n > 0) {
        // Past the cap the output is still read but dropped, so the child cannot block on a full
        // pipe.
        if (out.size() < 4096) out.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  }
  ::close(pipeFds[0]);
  // The first line names a desktop entry ("org.example.Viewer.desktop").
  out = out.substr(0, out.find('\n'));
  while (!out.empty() && (out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  if (auto slash = out.rfind('/'); slash != std::string::npos) out.erase(0, slash + 1);
  // Only the last suffix goes: "org.example.Viewer.desktop" becomes "org.example.Viewer".
  if (auto dot = out.rfind('.'); dot != std::string::npos && dot > 0) out.erase(dot);
  if (out.empty()) return fallback;
  return pf::String::fromUtf8(out).value_or(fallback);
}
