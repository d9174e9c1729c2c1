/*
 * Builds wire messages by hand and exchanges them with a peer over a plain socket. The small
 * builders nest as strings: descriptors go into eventPayload, its result into frame, and the frame
 * into exchange. Counts are taken as given, so a test can announce something other than what it
 * sends. replyError then reads the answer with the real decoder.
 */
#include "platform/ae/tests/AeTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"
#include "pf/ae/Wire.h"

namespace pf::ae::test::raw {

std::string u32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// Form 0, with a size that always matches data; a wrong size has to be put together from u32.
std::string bytesDesc(std::uint32_t type, const std::string& data) {
  return u32(type) + std::string(1, '\0') + u32(static_cast<std::uint32_t>(data.size())) + data;
}

std::string listHead(std::uint32_t count) {
  return u32(kTypeList) + std::string(1, '\1') + u32(count);
}

std::string recordHead(std::uint32_t type, std::uint32_t count) {
  return u32(type) + std::string(1, '\2') + u32(count);
}

// count is written as given and never compared with items, so the two may disagree.
std::string eventPayload(std::uint32_t id, std::uint32_t count, const std::string& items) {
  std::int32_t pid = 1;
  // The pid and the codes are copied as they lie in memory, in the host's byte order, unlike the
  // numbers written by u32.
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

// A failed connect gives an empty Exchange with closed still false.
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
    // Without MSG_NOSIGNAL, a peer that closes early would end the test process with SIGPIPE.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // Stops sending but still goes on to read, since the peer may have answered before it closed.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // The peer sees the end of the input but can still send its reply.
  if (shutdownWrite) ::shutdown(fd, SHUT_WR);
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  // The 20 s run anew for each wait, so they limit silence, not the whole exchange.
  while (::poll(&p, 1, 20000) > 0) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      x.received.append(buf, static_cast<std::size_t>(n));
      std::uint32_t length = 0;
      // Tried again from the first byte after each piece; a header that is still too short simply
      // fails and the reading goes on.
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

// Looks at the first frame only and ignores bytes after it. A reply that carries no error number
// gives kNoErr, so nullopt means that no whole, decodable frame was there.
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
