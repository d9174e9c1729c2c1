/*
 * Runs the peer as a child process whose standard output arrives through a pipe. The constructor
 * spawns it, and readLine collects pipe data in buffered_ until a line is complete or the deadline
 * passes. stop signals and reaps the child, then resets pid_, so the destructor can call it again
 * without effect.
 */
#include "pf/ae/test/PeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace pf::ae::test {

std::string peerProgram() {
  return PF_AE_PEER;
}

PeerProcess::PeerProcess(std::vector<std::string> args) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made on descriptor 1
  // does not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::string program = peerProgram();
  std::vector<char*> argv{program.data()};
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  out_ = fds[0];
  if (rc != 0) return;
  pid_ = pid;
  if (!args.empty() && args[0] == "serve") {
    auto line = readLine();
    ready_ = line && line->rfind("ready ", 0) == 0;
  }
}

PeerProcess::~PeerProcess() {
  stop();
  if (out_ >= 0) ::close(out_);
}

std::optional<std::string> PeerProcess::readLine(double seconds) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      // One read may bring several lines; what follows the break stays for the next call.
      buffered_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buf[512];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

int PeerProcess::stop(int sig) {
  // This guard matters: kill with a pid of -1 would signal every process the user may signal.
  if (pid_ <= 0) return -1;
  ::kill(pid_, sig);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

}  // namespace pf::ae::test
