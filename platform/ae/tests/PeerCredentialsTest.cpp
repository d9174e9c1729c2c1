// Only processes of the same user may send events.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pf/ae/Manager.h"
#include "pf/ae/SocketFolder.h"
#include "pf/test/TestRuntime.h"
#include "platform/ae/src/UnixSocket.h"
#include "platform/ae/tests/AeTestSupport.h"

namespace pf::ae {
namespace {

TEST(PeerCredentialsTest, SameUserOnly) {
  auto peer = [](uid_t uid) {
    ucred c{};
    c.pid = 1234;
    c.uid = uid;
    c.gid = uid;
    return c;
  };
  using detail::UnixSocket;
  EXPECT_TRUE(UnixSocket::acceptsPeer(peer(1000), 1000, false));
  EXPECT_FALSE(UnixSocket::acceptsPeer(peer(1001), 1000, false));
  EXPECT_FALSE(UnixSocket::acceptsPeer(peer(0), 1000, false));  // root sends as root only
  EXPECT_TRUE(UnixSocket::acceptsPeer(peer(0), 1000, true));    // a server of root is trusted
  EXPECT_FALSE(UnixSocket::acceptsPeer(peer(1001), 1000, true));
  EXPECT_FALSE(UnixSocket::acceptsPeer(peer(65534), 0, false));
}

TEST(PeerCredentialsTest, ConnectionFromAnotherUserIsRefusedBeforeReading) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the sender as another user";
  test::ScopedRuntimeDir runtimeDir;
  pf::test::TestRuntime rt;
  test::PeerProcess word({"serve"});
  ASSERT_TRUE(word.ready());
  const auto socket = SocketFolder::pidSocket(runtimeDir.aeFolder(), word.pid());

  // Let the other user reach the socket at all; the peer's own check must stop it.
  for (const auto& p : {runtimeDir.path(), runtimeDir.path() / "refloom", runtimeDir.aeFolder()})
    ASSERT_EQ(::chmod(p.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket.c_str(), 0777), 0);

  test::PeerProcess intruder({"raw-send", "--socket", socket.string(), "--drop-to", "65534"});
  auto line = intruder.readLine();
  ASSERT_TRUE(line);
  if (line->rfind("cannot-drop", 0) == 0) GTEST_SKIP() << "cannot change user here: " << *line;
  EXPECT_EQ(*line, "closed");

  // The same message from this user is served.
  test::PeerProcess friendly({"raw-send", "--socket", socket.string()});
  EXPECT_EQ(friendly.readLine(), "reply 0");

  Event reply;
  ASSERT_EQ(Manager::shared().send(
                Event(fourcc("PNWS"), fourcc("RCVD"), Descriptor::fromProcessID(word.pid())),
                &reply, SendMode::WaitReply),
            kNoErr);
  ASSERT_NE(reply.param(kKeyDirectObject), nullptr);
  EXPECT_EQ(reply.param(kKeyDirectObject)->count(), 1u);  // the friendly PING only
  // Looking the folder up again closed it to others.
  struct stat st;
  ASSERT_EQ(::stat(runtimeDir.aeFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace pf::ae
