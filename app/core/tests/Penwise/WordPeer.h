#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "pf/ae/FourCC.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

// A private meeting place for this test's processes: XDG_RUNTIME_DIR points at a fresh
// folder while the object lives.
class ScopedEventFolder {
 public:
  ScopedEventFolder();

 private:
  pf::test::TempDir dir_{"refloom-penwise"};
  pf::test::ScopedEnv env_;
};

// The platform's test peer (pf_ae_peer) standing in for Word with its add-in: it registers
// under Word's bundle identifier and answers 'PING' with 'RSLT' unless started "online".
class WordPeer {
 public:
  explicit WordPeer(bool online = false);
  ~WordPeer();
  WordPeer(const WordPeer&) = delete;
  WordPeer& operator=(const WordPeer&) = delete;

  static bool available();
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // Ends the process (SIGTERM, so it leaves the registry).
  void quit();
  // The 'PNWS' event ids it has received, in order (asked with a waiting send).
  std::vector<pf::ae::FourCC> received() const;

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};
