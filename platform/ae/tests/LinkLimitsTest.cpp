// A process on the link holds only so many connections and so many buffered bytes from
// other processes, however many stall half way through a message, and a shortage of
// descriptors makes it rest rather than spin.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pf/ae/Manager.h"
#include "pf/ae/SocketFolder.h"
#include "pf/ae/Wire.h"
#include "pf/test/TestRuntime.h"
#include "platform/ae/tests/AeTestSupport.h"

namespace pf::ae {
namespace {

using namespace test::raw;

// A connection to path that stays open until the object goes; -1 when none could be made.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(RawConnection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  RawConnection& operator=(RawConnection&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }

  bool connected() const { return fd_ >= 0; }
  // Sends every byte, or stops where the other side closed the connection.
  void send(const std::string& bytes) {
    for (std::size_t sent = 0; fd_ >= 0 && sent < bytes.size();) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_ = -1;
};

// incoming connections, buffered bytes and failed accepts, as the peer reports them.
std::vector<long> linkOf(pid_t pid) {
  Event reply;
  std::vector<long> values;
  if (Manager::shared().send(Event(fourcc("PNWS"), fourcc("LINK"), Descriptor::fromProcessID(pid)),
                             &reply, SendMode::WaitReply) != kNoErr)
    return values;
  if (auto* list = reply.param(kKeyDirectObject))
    for (const auto& item : list->items())
      values.push_back(item.toLong().value_or(-1));
  return values;
}

// The first line of the peer's log that holds text; false when it ended first.
bool logSays(test::PeerProcess& peer, const std::string& text) {
  while (auto line = peer.readLine())
    if (line->rfind("log ", 0) == 0 && line->find(text) != std::string::npos) return true;
  return false;
}

TEST(LinkLimits, StalledHalfSentMessagesAreDroppedWithinTheLimits) {
  test::ScopedRuntimeDir runtimeDir;
  pf::test::TestRuntime rt;
  test::PeerProcess word({"serve", "--log"});
  ASSERT_TRUE(word.ready());
  const auto socket = SocketFolder::pidSocket(runtimeDir.aeFolder(), word.pid());
  const Manager::Limits limits;

  // A hundred senders announce a message of the largest size and stop after 2 MiB of it: an
  // event whose first attribute is to be nearly all of it.
  const std::string start = frame("").substr(0, Wire::kHeaderSize - 4) + u32(Wire::kMaxPayload) +
                            recordHead(kTypeEvent, 7) + u32(kAttrEventClass) + u32(kTypeType) +
                            std::string(1, '\0') + u32(Wire::kMaxPayload - 64) +
                            std::string(2 << 20, 'x');
  std::vector<RawConnection> stalled;
  for (int i = 0; i < 100; ++i) {
    stalled.emplace_back(socket);
    ASSERT_TRUE(stalled.back().connected()) << i;
    stalled.back().send(start);
  }
  const std::vector<long> link = linkOf(word.pid());
  ASSERT_EQ(link.size(), 3u);
  EXPECT_LE(static_cast<std::size_t>(link[0]), limits.connections);
  EXPECT_LE(static_cast<std::size_t>(link[1]), limits.bufferedBytes);
  EXPECT_TRUE(logSays(word, "dropped the connection of pid " + std::to_string(::getpid())));

  // A whole message still goes through, and so do the peer's answers.
  auto echo = exchange(
      socket,
      frame(eventPayload(fourcc("ECHO"), 1,
                         u32(kKeyDirectObject) + bytesDesc(kTypeText, std::string(300000, 'e')))),
      false, true);
  EXPECT_EQ(replyError(echo.received), kNoErr);
  EXPECT_EQ(linkOf(word.pid()).size(), 3u);
}

TEST(LinkLimits, WithNoDescriptorsLeftTheListenerRestsThenAcceptsAgain) {
  test::ScopedRuntimeDir runtimeDir;
  pf::test::TestRuntime rt;
  // Few descriptors: a few dozen quiet connections use them all.
  test::PeerProcess word({"serve", "--log", "--max-files", "40"});
  ASSERT_TRUE(word.ready());
  const auto socket = SocketFolder::pidSocket(runtimeDir.aeFolder(), word.pid());
  std::vector<RawConnection> quiet;
  for (int i = 0; i < 48; ++i) {
    quiet.emplace_back(socket);
    ASSERT_TRUE(quiet.back().connected()) << i;
  }
  ASSERT_TRUE(logSays(word, "cannot accept connections"));
  // Time for a loop that polls the listener again at once to fail over and over; how long
  // it is does not decide the result.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  quiet.erase(quiet.begin(), quiet.begin() + 24);
  const std::vector<long> link = linkOf(word.pid());
  ASSERT_EQ(link.size(), 3u);
  // Pauses from 50 ms doubling to 2 s: a handful of failures, not one a turn of the loop.
  EXPECT_GE(link[2], 1);
  EXPECT_LE(link[2], 20);
  EXPECT_TRUE(logSays(word, "accepting connections again"));
}

}  // namespace
}  // namespace pf::ae
