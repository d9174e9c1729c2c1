#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace SyncTestService {

// A real HTTP proxy for tests: tinyproxy on a free loopback port, run from a configuration
// made in folder, its log (request lines and CONNECTs) kept there. With a user name it asks
// every request for those credentials (BasicAuth, answered by 407). Stopped when destroyed.
class TinyProxy {
 public:
  struct Credentials {
    std::string user;  // empty: no credentials asked for
    std::string password;
  };
  TinyProxy(const std::filesystem::path& folder, const Credentials& credentials);
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;
  ~TinyProxy();

  // False when tinyproxy is missing or did not start; why() tells.
  bool Running() const { return m_pid > 0 && m_port != 0; }
  const std::string& why() const { return m_why; }
  std::uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:port".
  std::string Address() const;
  // The proxy's log so far.
  std::string Log() const;

 private:
  std::filesystem::path m_folder;
  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
  std::string m_why;
};

}  // namespace SyncTestService
