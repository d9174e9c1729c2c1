#pragma once

#include <sys/types.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace pf::ae::test {

// Points XDG_RUNTIME_DIR at a fresh folder for the life of the object, so that a test and
// the peers it starts meet only each other.
class ScopedRuntimeDir {
 public:
  ScopedRuntimeDir();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path aeFolder() const { return dir_.path() / "refloom" / "ae"; }

 private:
  pf::test::TempDir dir_{"refloom-ae"};
  pf::test::ScopedEnv env_;
};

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

namespace pf::ae::test::raw {

// The wire's pieces written by hand, for messages the codec would never make.
std::string u32(std::uint32_t v);
std::string bytesDesc(std::uint32_t type, const std::string& data);
std::string listHead(std::uint32_t count);
std::string recordHead(std::uint32_t type, std::uint32_t count);
// An event payload ('PNWS'/id, return id 1, reply wanted) whose 'prms' record holds count
// items already encoded (keyword and descriptor each) in items.
std::string eventPayload(std::uint32_t id, std::uint32_t count, const std::string& items);
std::string frame(const std::string& payload, std::uint16_t version = 1);

// What came back on a raw connection: the bytes, and whether the other side closed it.
struct Exchange {
  std::string received;
  bool closed = false;
};
// Connects to path, writes bytes, half-closes when asked, then reads until the other side
// closes, or 20 s pass, or (when asked) a whole reply frame came.
Exchange exchange(const std::filesystem::path& path, const std::string& bytes, bool shutdownWrite,
                  bool untilReply = false);
// The 'errn' of the first reply frame in bytes; nullopt when there is none.
std::optional<int> replyError(const std::string& bytes);

}  // namespace pf::ae::test::raw
