/*
 * Wraps local stream sockets: opening a listener, connecting, checking the peer's user and sending
 * without blocking. connectTo doubles as the liveness probe, and listenAt uses it to tell a path
 * held by a running process from a stale one. Descriptors are non-blocking and close on exec, and
 * the caller owns those handed back.
 */
#include "platform/ae/src/UnixSocket.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pf::ae::detail {

namespace {

bool addressOf(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  // The terminating zero must fit too: with the 108-byte sun_path of Linux, 107 characters pass
  // and 108 fail.
  if (s.empty() || s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

int newSocket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

}  // namespace

int UnixSocket::listenAt(const std::filesystem::path& path, std::string* why, bool* inUse) {
  if (inUse) *inUse = false;
  sockaddr_un addr;
  if (!addressOf(path, addr)) {
    if (why) *why = path.string() + ": path too long for a socket";
    return -1;
  }
  int fd = newSocket();
  if (fd < 0) {
    if (why) *why = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  // The second round exists only to bind again after a stale socket was removed; a path still
  // taken then is reported as a bind error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      if (::listen(fd, 64) == 0) return fd;
      if (why) *why = path.string() + ": listen: " + std::strerror(errno);
      ::unlink(path.c_str());
      break;
    }
    if (errno != EADDRINUSE || attempt > 0) {
      if (why) *why = path.string() + ": bind: " + std::strerror(errno);
      break;
    }
    // Taken: a live process keeps it; a socket nobody answers on is left from a crash.
    int probe = -1;
    Status s = connectTo(path, probe);
    if (probe >= 0) ::close(probe);
    if (s != kErrProcessNotFound) {
      if (why) *why = path.string() + ": in use by a running process";
      if (inUse) *inUse = true;
      break;
    }
    struct stat st;
    // Only a socket is removed. An ordinary file at this path stays, and the second bind fails on
    // it.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  }
  ::close(fd);
  return -1;
}

Status UnixSocket::connectTo(const std::filesystem::path& path, int& fd) {
  // Set before anything can fail, so callers may test fd >= 0 to decide whether to close.
  fd = -1;
  sockaddr_un addr;
  if (!addressOf(path, addr)) return kErrConnectionInvalid;
  int s = newSocket();
  if (s < 0) return kErrConnectionInvalid;
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Saved because close() may overwrite errno.
    int e = errno;
    ::close(s);
    // Refused means the socket file has no listener, and ENOENT means there is no file; callers
    // delete leftovers on this status alone.
    return (e == ECONNREFUSED || e == ENOENT) ? kErrProcessNotFound : kErrConnectionInvalid;
  }
  fd = s;
  return kNoErr;
}

bool UnixSocket::peerCredentials(int fd, ucred& cred) {
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
}

// Root is accepted only when the peer is the server side; a root client is refused unless self is
// root too.
bool UnixSocket::acceptsPeer(const ucred& peer, uid_t self, bool peerIsServer) {
  if (peer.uid == self) return true;
  return peerIsServer && peer.uid == 0;
}

// Returns the bytes taken, which may be fewer than size, 0 when the socket is full and the caller
// should retry later, or -1 on error. MSG_NOSIGNAL turns a closed peer into that error instead of
// a SIGPIPE.
long UnixSocket::sendSome(int fd, const char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

}  // namespace pf::ae::detail
