#pragma once

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace pf::ae::test {

// The test peer program (pf_ae_peer) running as a child process.
class PeerProcess {
 public:
  // Starts the peer with args; for "serve", waits for its "ready" line.
  explicit PeerProcess(std::vector<std::string> args);
  // Ends the peer (SIGTERM) and reaps it.
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool ready() const { return ready_; }
  // The next line the peer prints, without its line break; nullopt at its end or after
  // seconds of real time.
  std::optional<std::string> readLine(double seconds = 20);
  // Sends sig and reaps the process; its exit status as waitpid gives it.
  int stop(int sig = SIGTERM);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
  bool ready_ = false;
};

// The path of the peer program.
std::string peerProgram();

}  // namespace pf::ae::test
