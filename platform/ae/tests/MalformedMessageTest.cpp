// A peer refuses what is not a well-formed event with -1704 and closes the connection; it
// keeps serving everyone else.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pf/ae/Manager.h"
#include "pf/ae/SocketFolder.h"
#include "pf/ae/Wire.h"
#include "pf/test/TestRuntime.h"
#include "platform/ae/tests/AeTestSupport.h"

namespace pf::ae {
namespace {

using namespace test::raw;

// Only list heads are written, each announcing one item, so each takes whatever follows as its
// content: nestedLongs(2) is a list in a list around a long of four zero bytes. With 0 it is the
// bare long.
std::string nestedLongs(int lists) {
  std::string s;
  for (int i = 0; i < lists; ++i)
    s += listHead(1);
  return s + bytesDesc(kTypeLong, std::string(4, '\0'));
}

TEST(MalformedMessageTest, RefusedWith1704AndClosed) {
  test::ScopedRuntimeDir runtimeDir;
  pf::test::TestRuntime rt;
  test::PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  const auto socket = SocketFolder::pidSocket(runtimeDir.aeFolder(), word.pid());

  const std::string goodPayload = eventPayload(fourcc("PING"), 0, "");
  struct Case {
    const char* name;
    std::string bytes;
    // On a stream a short message looks like a slow one until the data ends, so the two truncated
    // cases shut down their sending side. The others leave it open and must be refused without
    // that hint.
    bool shutdownWrite;
    Status expected = kErrNotADescriptor;
  };
  const std::vector<Case> cases = {
      {"bad magic", "PFAX" + frame(goodPayload).substr(4), false},
      {"bad version", frame(goodPayload, 2), false},
      // Refused from the header alone: the body is never sent.
      {"length over 128 MiB", frame("").substr(0, 8) + u32(Wire::kMaxPayload + 1), false,
       kErrMessageTooLarge},
      {"nesting over 32",
       frame(eventPayload(fourcc("ECHO"), 1, u32(kKeyDirectObject) + nestedLongs(30))), false},
      {"truncated payload", frame(goodPayload).substr(0, 40), true},
      {"truncated header", frame(goodPayload).substr(0, 7), true},
      {"count beyond the data", frame(eventPayload(fourcc("PING"), 5, "")), false},
      {"not an event", frame(listHead(0)), false},
      {"bytes after the event", frame(goodPayload + "!"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One peer process takes all the cases in turn, so a case that brought it down would also fail
    // the ones after it.
    auto x = exchange(socket, c.bytes, c.shutdownWrite);
    EXPECT_EQ(replyError(x.received), c.expected);
    EXPECT_TRUE(x.closed);
  }

  // The deepest nesting allowed passes, and the peer still serves.
  auto ok = exchange(
      socket, frame(eventPayload(fourcc("ECHO"), 1, u32(kKeyDirectObject) + nestedLongs(29))),
      false, true);
  EXPECT_EQ(replyError(ok.received), kNoErr);
  Event reply;
  ASSERT_EQ(Manager::shared().send(
                Event(fourcc("PNWS"), fourcc("RCVD"), Descriptor::fromProcessID(word.pid())),
                &reply, SendMode::WaitReply),
            kNoErr);
  // Only the well-formed event reached a handler.
  ASSERT_NE(reply.param(kKeyDirectObject), nullptr);
  // None of the nine refused messages is in the peer's list, nor is the RCVD query itself; the one
  // entry is the ECHO with 29 nested lists.
  ASSERT_EQ(reply.param(kKeyDirectObject)->count(), 1u);
  EXPECT_EQ(reply.param(kKeyDirectObject)->nth(1)->toType(), fourcc("ECHO"));
}

TEST(MalformedMessageTest, SenderRefusesABrokenReply) {
  // A stand-in peer on a thread: it reads the event and answers with garbage, or hangs up.
  test::ScopedRuntimeDir runtimeDir;
  pf::test::TestRuntime rt;
  auto folder = SocketFolder::locate();
  ASSERT_TRUE(folder);
  const pid_t fakePid = 999999;
  struct Case {
    const char* name;
    std::string answer;
    Status expected;
  };
  // The explicit lengths keep the zero bytes, at which a plain literal would end. A header is 12
  // bytes: magic, version, then the payload length, low byte first. So \4 announces the four bytes
  // of junk, while \40, octal for 32, announces bytes that never come.
  const Case cases[] = {
      {"garbage", std::string("PFAE\1\0\0\0\4\0\0\0junk", 16), kErrNotADescriptor},
      {"cut short", std::string("PFAE\1\0\0\0\40\0\0\0", 12), kErrConnectionInvalid},
      {"wrong magic", std::string(16, 'x'), kErrNotADescriptor},
      {"length over 128 MiB", std::string("PFAE\1\0\0\0", 8) + u32(Wire::kMaxPayload + 1),
       kErrMessageTooLarge},
      {"hang up", "", kErrConnectionInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing a listener leaves its socket file behind and bind fails on an existing path, so each
    // round first removes the file of the round before.
    auto path = SocketFolder::pidSocket(*folder, fakePid);
    ::unlink(path.c_str());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening before the send lets the kernel queue the connection even if the thread has not
    // reached accept yet.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread peer([listener, answer = c.answer] {
      int fd = ::accept(listener, nullptr, nullptr);
      char buf[256];
      (void)::recv(fd, buf, sizeof buf, 0);
      if (!answer.empty()) (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(fd);
    });
    Event reply;
    // EXPECT, because an ASSERT would return with the thread still joinable, and destroying such a
    // std::thread ends the program.
    EXPECT_EQ(Manager::shared().send(
                  Event(fourcc("PNWS"), fourcc("PING"), Descriptor::fromProcessID(fakePid)), &reply,
                  SendMode::WaitReply, 30),
              c.expected);
    peer.join();
    ::close(listener);
    EXPECT_EQ(Manager::shared().connectionCount(), 0u);
  }
}

}  // namespace
}  // namespace pf::ae
