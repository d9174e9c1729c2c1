#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "pf/ae/Constants.h"

namespace pf::ae::detail {

// The socket calls of the layer: non-blocking, close-on-exec, no SIGPIPE.
class UnixSocket {
 public:
  // A listening socket at path; a stale socket file there (nobody answers) is replaced, a
  // live one is left alone. -1 (and why) on failure; inUse tells the live one's case.
  static int listenAt(const std::filesystem::path& path, std::string* why, bool* inUse = nullptr);
  // A connected socket in fd; kErrProcessNotFound when nobody listens at path (the file is
  // missing or stale), kErrConnectionInvalid for other failures.
  [[nodiscard]] static Status connectTo(const std::filesystem::path& path, int& fd);
  // The credentials of the process at the other end (as of its connect or listen).
  static bool peerCredentials(int fd, ucred& cred);
  // Whether a peer may talk to a process of uid: the same user only. A client also trusts a
  // socket of root, which could read everything anyway.
  static bool acceptsPeer(const ucred& peer, uid_t self, bool peerIsServer);
  // Sends what it can without blocking; -1 on a broken connection.
  static long sendSome(int fd, const char* data, std::size_t size);
};

}  // namespace pf::ae::detail
