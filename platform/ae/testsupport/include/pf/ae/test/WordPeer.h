#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

#include "pf/FourCC.h"
#include "pf/ae/test/PeerProcess.h"

namespace pf::ae::test {

// The test peer standing in for the word processor with its add-in: it registers under the
// word processor's bundle identifier, records the 'PNWS' events it receives, and answers
// 'PING' with 'RSLT' unless started online.
class WordPeer {
 public:
  explicit WordPeer(bool online = false);

  static bool available();
  bool ready() const { return peer_.ready(); }
  pid_t pid() const { return peer_.pid(); }
  // Ends the process (SIGTERM, so it leaves the registry).
  void quit() { (void)peer_.stop(); }
  // The 'PNWS' event ids it has received, in order (asked with a waiting send); nothing
  // when it could not be asked.
  std::optional<std::vector<FourCC>> received() const;

 private:
  PeerProcess peer_;
};

}  // namespace pf::ae::test
