#include "AeTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"
#include "pf/ae/Wire.h"

extern char** environ;

namespace pf::ae::test {

ScopedRuntimeDir::ScopedRuntimeDir() {
  env_.set("XDG_RUNTIME_DIR", dir_.path().string());
}

std::string peerProgram() {
  return PF_AE_PEER;
}

PeerProcess::PeerProcess(std::vector<std::string> args) {
  int fds[2];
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
  if (pid_ <= 0) return -1;
  ::kill(pid_, sig);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

}  // namespace pf::ae::test

namespace pf::ae::test::raw {

std::string u32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string bytesDesc(std::uint32_t type, const std::string& data) {
  return u32(type) + std::string(1, '\0') + u32(static_cast<std::uint32_t>(data.size())) + data;
}

std::string listHead(std::uint32_t count) {
  return u32(kTypeList) + std::string(1, '\1') + u32(count);
}

std::string recordHead(std::uint32_t type, std::uint32_t count) {
  return u32(type) + std::string(1, '\2') + u32(count);
}

std::string eventPayload(std::uint32_t id, std::uint32_t count, const std::string& items) {
  std::int32_t pid = 1;
  std::string pidBytes(reinterpret_cast<const char*>(&pid), 4);
  std::uint32_t cls = fourcc("PNWS");
  return recordHead(kTypeEvent, 7) + u32(kAttrEventClass) +
         bytesDesc(kTypeType, std::string(reinterpret_cast<const char*>(&cls), 4)) +
         u32(kAttrEventID) +
         bytesDesc(kTypeType, std::string(reinterpret_cast<const char*>(&id), 4)) +
         u32(kAttrReturnID) + bytesDesc(kTypeShort, std::string("\1\0", 2)) +
         u32(kAttrTransactionID) + bytesDesc(kTypeLong, std::string(4, '\0')) + u32(kAttrAddress) +
         bytesDesc(kTypeProcessID, pidBytes) + u32(fourcc("repq")) +
         bytesDesc(kTypeBool, std::string(1, '\1')) + u32(fourcc("prms")) +
         recordHead(kTypeEvent, count) + items;
}

std::string frame(const std::string& payload, std::uint16_t version) {
  std::string f = "PFAE";
  f.push_back(static_cast<char>(version & 0xFF));
  f.push_back(static_cast<char>(version >> 8));
  f += std::string(2, '\0');
  f += u32(static_cast<std::uint32_t>(payload.size()));
  return f + payload;
}

Exchange exchange(const std::filesystem::path& path, const std::string& bytes, bool shutdownWrite,
                  bool untilReply) {
  Exchange x;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return x;
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (shutdownWrite) ::shutdown(fd, SHUT_WR);
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 20000) > 0) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      x.received.append(buf, static_cast<std::size_t>(n));
      std::uint32_t length = 0;
      if (untilReply && Wire::readHeader(x.received, length) == kNoErr &&
          x.received.size() >= Wire::kHeaderSize + length)
        break;
      continue;
    }
    // The end of the stream, or a reset because we had sent more than was read.
    x.closed = n == 0 || errno == ECONNRESET;
    break;
  }
  ::close(fd);
  return x;
}

std::optional<int> replyError(const std::string& bytes) {
  std::uint32_t length = 0;
  if (Wire::readHeader(bytes, length) != kNoErr || bytes.size() < Wire::kHeaderSize + length)
    return std::nullopt;
  Event reply;
  bool wanted = false;
  if (Wire::decodeEvent(std::string_view(bytes).substr(Wire::kHeaderSize, length), reply, wanted) !=
      kNoErr)
    return std::nullopt;
  return reply.errorNumber();
}

}  // namespace pf::ae::test::raw
