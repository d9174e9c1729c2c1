#pragma once

// YAZ's own test target (yaz-ztest, from the yaz package) run as a second process on a
// free loopback port. It answers every search: a term that is a number finds that many
// records, any other term a count of its own, all of them the same MARC 21 record of a
// book, "How to program a computer", with rising control numbers.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace engine_test {

class YazTestServer {
 public:
  YazTestServer() {
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt)
      start();
  }
  ~YazTestServer() { stop(); }
  YazTestServer(const YazTestServer&) = delete;
  YazTestServer& operator=(const YazTestServer&) = delete;

  bool running() const { return m_pid > 0; }
  std::uint16_t port() const { return m_port; }
  // Ends the target at once: its open connections break.
  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  // A loopback port nothing listens on at the moment.
  static std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }

 private:
  static bool answers(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  void start() {
    m_port = freePort();
    std::string address = "tcp:127.0.0.1:" + std::to_string(m_port);
    // One process for every connection (-S): stopping it breaks them all.
    std::string program = "yaz-ztest", oneProcess = "-S", logFlag = "-l", log = "/dev/null";
    char* argv[] = {program.data(), oneProcess.data(), logFlag.data(),
                    log.data(),     address.data(),    nullptr};
    // The target ends with the process that started it, even one that crashes, and holds
    // none of its output: a target left behind would keep the test runner waiting on it.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0)
        for (int fd : {0, 1, 2})
          ::dup2(null, fd);
      ::execvp(program.c_str(), argv);
      ::_exit(127);
    }
    for (int i = 0; i < 250; ++i) {
      if (answers(m_port)) {
        m_pid = pid;
        return;
      }
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;  // the port was taken meanwhile
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
};

}  // namespace engine_test
