/*
 * Runs a helper program that plays Word on the event link, and asks it which commands it got. The
 * constructor starts the program and waits until it reports that it can be reached; received()
 * then queries it by event, and quit() ends it. A ScopedEventFolder has to exist before the peer
 * starts, because the child takes its environment at that moment.
 */
#include "WordPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"

extern char** environ;

namespace {

std::string peerPath() {
  return std::string(REFLOOM_BINARY_DIR) + "/platform/ae/pf_ae_peer";
}

}  // namespace

ScopedEventFolder::ScopedEventFolder() {
  env_.set("XDG_RUNTIME_DIR", dir_.path().string());
}

bool WordPeer::available() {
  return std::filesystem::exists(peerPath());
}

WordPeer::WordPeer(bool online) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends close on exec; only this copy on descriptor 1 stays open in the child.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::string program = peerPath();
  std::vector<std::string> args{program, "serve", "--bundle", "com.microsoft.Word"};
  if (online) args.push_back("--online");
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc == 0) {
    pid_ = pid;
    // It prints "ready <pid>" once it can be reached.
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Stops at a full line, after 20 seconds without data, or at end of file if the child exits
    // early. The last needs the parent's write end closed, as done above.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 &&
           ::read(fds[0], &c, 1) == 1)
      line += c;
    ready_ = line.rfind("ready ", 0) == 0;
  }
  ::close(fds[0]);
}

WordPeer::~WordPeer() {
  quit();
}

void WordPeer::quit() {
  // Makes a second call do nothing, as when the destructor follows quit(). Passing -1 to kill
  // would signal every process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::vector<pf::ae::FourCC> WordPeer::received() const {
  pf::ae::Event ask(pf::ae::fourcc("PNWS"), pf::ae::fourcc("RCVD"),
                    pf::ae::Descriptor::fromProcessID(pid_));
  pf::ae::Event reply;
  EXPECT_EQ(pf::ae::Manager::shared().send(ask, &reply, pf::ae::SendMode::WaitReply),
            pf::ae::kNoErr);
  std::vector<pf::ae::FourCC> ids;
  if (auto* l = reply.param(pf::ae::kKeyDirectObject))
    for (auto& d : l->items())
      ids.push_back(d.toType().value_or(0));
  return ids;
}
