#include "app/program/tests/ProgramTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace programtest {

namespace {

// A stop for a test that would otherwise hang; never a measure of speed.
constexpr int kGuardMs = 60000;

// Without errFd the program's standard error goes into its output.
int Spawn(const std::vector<std::string>& args, int* outFd, int* errFd) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  if (::pipe2(err, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errFd ? err[1] : out[1], 2);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, copy[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return -1;
  }
  *outFd = out[0];
  if (errFd)
    *errFd = err[0];
  else
    ::close(err[0]);
  return pid;
}

int StatusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args) {
  ProgramRun run;
  int outFd = -1, errFd = -1;
  const int pid = Spawn(args, &outFd, &errFd);
  if (pid < 0) return run;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  int open = 2;
  char buf[4096];
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (open > 0) ::kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.status = StatusOf(status);
  run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args, bool readErrors) {
  if (readErrors) {
    m_pid = Spawn(args, &m_outFd, nullptr);
    return;
  }
  int errFd = -1;
  m_pid = Spawn(args, &m_outFd, &errFd);
  // Standard error goes unread: close it so a chatty program never blocks on it.
  if (errFd >= 0) ::close(errFd);
}

RunningProgram::~RunningProgram() {
  if (m_pid > 0 && !m_reaped) {
    ::kill(m_pid, SIGKILL);
    (void)wait();
  }
  if (m_outFd >= 0) ::close(m_outFd);
}

bool RunningProgram::readSome(int timeoutMs) {
  if (m_outFd < 0) return false;
  pollfd p{m_outFd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  const ssize_t n = ::read(m_outFd, buf, sizeof buf);
  if (n > 0) {
    m_out.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  ::close(m_outFd);
  m_outFd = -1;
  return false;
}

bool RunningProgram::waitForLine(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  while (m_out.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !readSome(1000)) return false;
  }
  return true;
}

void RunningProgram::signal(int sig) {
  if (m_pid > 0 && !m_reaped) ::kill(m_pid, sig);
}

int RunningProgram::wait() {
  if (m_pid <= 0) return -1;
  if (!m_reaped) {
    while (readSome(1000)) {
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_status = StatusOf(status);
    m_reaped = true;
  }
  return m_status;
}

}  // namespace programtest
