/*
 * Tests the link to a running Word: the manager that decides whether its commands may be enabled,
 * the table of handlers waiting for replies, and the sending of one-way commands. A WordPeer
 * process plays Word. Asking isRunning() looks for the process and pings it; the reply comes in
 * through the event loop, is matched to its handler by return id, and lets later questions answer
 * true. Manager and handler table are shared instances, while each test has a runtime of its own.
 */
#include "app/core/Penwise/PenwiseInstanceManager.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/core/Penwise/AEAsyncResponseHandler.h"
#include "app/core/Penwise/PenwiseLink.h"
#include "app/core/Penwise/SendAE2Addin.h"
#include "pf/ae/Manager.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/ae/test/WordPeer.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::fourcc;
using pf::FourCC;
using pf::ae::test::WordPeer;

// The order of the members counts: the runtime directory is set up before the runtime and outlives
// it, and the manager is looked up only once the runtime exists.
class PenwiseLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peer is a separate program, so a build without it skips these tests and does not fail
    // them.
    if (!WordPeer::available()) GTEST_SKIP() << "pf_ae_peer has not been built";
  }

  // Runs the loop until the ping's reply has been handled (its handler removes itself).
  void waitForPingReply() {
    // With no handler registered the wait ends at once. On a timeout ASSERT_TRUE leaves only this
    // helper; the calling test records the failure and goes on.
    ASSERT_TRUE(rt_.driver().runUntil(
        [] { return AEAsyncResponseHandler::sharedInstance().responseHandlers().empty(); }, 60));
  }

  pf::ae::test::ScopedRuntimeDir folder_;
  pf::test::TestRuntime rt_;
  PenwiseInstanceManager& manager_ = PenwiseInstanceManager::sharedInstance();
};

TEST_F(PenwiseLinkTest, NoWordMeansNoCommandsAndNothingSent) {
  // Fakes a process that has already answered well. isRunning() must look for Word itself instead
  // of relying on this state, and must drop the stale pid.
  manager_.setPid(1234);
  manager_.setPingResponse(true);
  EXPECT_FALSE(manager_.isRunning());
  EXPECT_EQ(manager_.pid(), 0);
  EXPECT_FALSE(manager_.hasPendingResponse());
  SendAE2Addin(kPNWSReturnToWord);
  EXPECT_EQ(pf::ae::Manager::shared().connectionCount(), 0u);
  EXPECT_EQ(pf::ae::Manager::shared().pendingQueuedReplies(), 0u);
}

TEST_F(PenwiseLinkTest, CommandsEnabledOnlyAfterTheAddinAnsweredRslt) {
  WordPeer word;
  ASSERT_TRUE(word.ready());
  // The first question pings and answers false; so does every one until the reply came.
  EXPECT_FALSE(manager_.isRunning());
  EXPECT_EQ(manager_.pid(), word.pid());
  EXPECT_TRUE(manager_.hasPendingResponse());
  EXPECT_FALSE(manager_.isRunning());
  waitForPingReply();
  EXPECT_TRUE(manager_.pingResponse());
  EXPECT_TRUE(manager_.isRunning());
  EXPECT_TRUE(manager_.isRunning());
  // One ping for the process, however often it was asked.
  EXPECT_EQ(word.received(), std::vector<FourCC>{kPNWSPing});
}

// A reply alone is not enough: the peer started as online answers in a way that keeps the commands
// off, and asking again sends no second ping.
TEST_F(PenwiseLinkTest, OnlineSourceKeepsCommandsDisabled) {
  WordPeer word(/*online=*/true);
  ASSERT_TRUE(word.ready());
  EXPECT_FALSE(manager_.isRunning());
  waitForPingReply();
  EXPECT_FALSE(manager_.isRunning());
  EXPECT_EQ(word.received(), std::vector<FourCC>{kPNWSPing});
}

TEST_F(PenwiseLinkTest, NewWordProcessOrResetPingsAgain) {
  {
    // The inner scope ends this peer, so the question after it finds no process although the last
    // answer was good.
    WordPeer first;
    ASSERT_TRUE(first.ready());
    (void)manager_.isRunning();
    waitForPingReply();
    ASSERT_TRUE(manager_.isRunning());
  }
  // Word quit: the commands go off at once.
  EXPECT_FALSE(manager_.isRunning());
  EXPECT_EQ(manager_.pid(), 0);

  WordPeer second;
  ASSERT_TRUE(second.ready());
  // The good answer belonged to the first process. A new pid voids it, so the commands stay off
  // until the second peer has replied.
  EXPECT_FALSE(manager_.isRunning());
  EXPECT_EQ(manager_.pid(), second.pid());
  waitForPingReply();
  EXPECT_TRUE(manager_.isRunning());

  // A reset forgets pid and answer even though the process is the same, which is why the second
  // peer counts two pings in the end.
  manager_.reset();
  EXPECT_EQ(manager_.pid(), 0);
  EXPECT_FALSE(manager_.pingResponse());
  EXPECT_FALSE(manager_.isRunning());  // the same process, pinged again
  waitForPingReply();
  EXPECT_TRUE(manager_.isRunning());
  EXPECT_EQ(second.received(), (std::vector<FourCC>{kPNWSPing, kPNWSPing}));
}

// A reply that comes after reset() belongs to a question already dropped, so it may bring back
// neither the pid nor the good answer.
TEST_F(PenwiseLinkTest, ReplyAfterResetEnablesNothing) {
  WordPeer word;
  ASSERT_TRUE(word.ready());
  EXPECT_FALSE(manager_.isRunning());
  manager_.reset();
  waitForPingReply();
  EXPECT_FALSE(manager_.pingResponse());
  EXPECT_EQ(manager_.pid(), 0);
}

// A second ping takes the place of the first one's waiting handler, leaving one entry under the
// second return id.
TEST_F(PenwiseLinkTest, OnlyTheLatestPingKeepsAHandler) {
  WordPeer word;
  ASSERT_TRUE(word.ready());
  std::vector<int> calls;
  manager_.asyncPingPenwise_responseHandler(word.pid(),
                                            [&](const pf::ae::Event&) { calls.push_back(1); });
  std::int16_t first = manager_.pendingReturnID();
  manager_.asyncPingPenwise_responseHandler(word.pid(),
                                            [&](const pf::ae::Event&) { calls.push_back(2); });
  std::int16_t second = manager_.pendingReturnID();
  EXPECT_NE(first, second);
  // This refers to the live table, so the last check sees it as it is after the replies.
  auto& handlers = AEAsyncResponseHandler::sharedInstance().responseHandlers();
  ASSERT_EQ(handlers.size(), 1u);
  EXPECT_EQ(handlers.begin()->first, second);
  // Both replies arrive; the first one finds no handler.
  ASSERT_TRUE(rt_.driver().runUntil(
      [] { return pf::ae::Manager::shared().pendingQueuedReplies() == 0; }, 60));
  EXPECT_EQ(calls, std::vector<int>{2});
  EXPECT_TRUE(handlers.empty());
}

TEST_F(PenwiseLinkTest, FailedPingRegistersNothing) {
  WordPeer word;
  ASSERT_TRUE(word.ready());
  // Taken while the peer runs and used after it quit, this is a pid with no process behind it.
  // Neither it nor pid 0 may leave a handler waiting for a reply that cannot come.
  pid_t gone = word.pid();
  word.quit();
  bool called = false;
  manager_.asyncPingPenwise_responseHandler(gone, [&](const pf::ae::Event&) { called = true; });
  manager_.asyncPingPenwise_responseHandler(0, [&](const pf::ae::Event&) { called = true; });
  EXPECT_FALSE(manager_.hasPendingResponse());
  EXPECT_TRUE(AEAsyncResponseHandler::sharedInstance().responseHandlers().empty());
  EXPECT_FALSE(called);
}

// The commands go one way: no reply is left pending, and the peer reports all six in the order
// they were sent.
TEST_F(PenwiseLinkTest, SendAE2AddinSendsEachCommandWithoutReply) {
  WordPeer word;
  ASSERT_TRUE(word.ready());
  const std::vector<FourCC> ids{kPNWSReturnToWord, kPNWSFormat,         kPNWSImport,
                                kPNWSPreferences,  kPNWSLibraryChanged, kPNWSShuttingDown};
  for (FourCC id : ids)
    SendAE2Addin(id);
  EXPECT_EQ(pf::ae::Manager::shared().pendingQueuedReplies(), 0u);
  EXPECT_EQ(word.received(), ids);
}

TEST(AEAsyncResponseHandlerTest, DispatchByReturnId) {
  pf::test::TestRuntime rt;
  auto& h = AEAsyncResponseHandler::sharedInstance();
  std::vector<std::string> log;
  h.setResponseHandler_responseHandler(7, [&](const pf::ae::Event& e) {
    log.push_back("seven:" + std::to_string(e.returnID()));
    // The handler erases its own table entry and then still uses its captures, so the dispatch
    // must keep the function alive until it returns.
    h.removeResponseHandler(7);  // may remove itself
    log.push_back("still running");
  });
  h.setResponseHandler_responseHandler(8, [&](const pf::ae::Event&) { log.push_back("old"); });
  // Setting a handler for an id already in the table replaces the old one, so "old" never reaches
  // the log.
  h.setResponseHandler_responseHandler(8, [&](const pf::ae::Event&) { log.push_back("eight"); });

  // Through the runtime's event manager, as the replies come.
  auto dispatch = [](std::int16_t returnID) {
    pf::ae::Event answer(pf::ae::kClassCore, pf::ae::kEventAnswer, pf::ae::Descriptor(), returnID);
    pf::ae::Event none;
    return pf::ae::Manager::shared().handlers().dispatch(answer, none);
  };
  EXPECT_EQ(dispatch(99), pf::ae::kNoErr);  // nobody waits for it: ignored
  EXPECT_EQ(dispatch(7), pf::ae::kNoErr);
  // Handler 7 removed itself in the call before, so this second reply is ignored, again without an
  // error.
  EXPECT_EQ(dispatch(7), pf::ae::kNoErr);
  EXPECT_EQ(dispatch(8), pf::ae::kNoErr);
  EXPECT_EQ(dispatch(8), pf::ae::kNoErr);  // not removed by the dispatch
  EXPECT_EQ(log, (std::vector<std::string>{"seven:7", "still running", "eight", "eight"}));

  AEAsyncResponseHandler::ResponseHandlerMap replacement;
  replacement[1] = [&](const pf::ae::Event&) { log.push_back("one"); };
  // This replaces the whole table. Handler 8 is lost, and only the dispatch of 1 adds to the log,
  // which grows from four entries to five.
  h.setResponseHandlers(replacement);
  EXPECT_EQ(h.responseHandlers().size(), 1u);
  EXPECT_EQ(dispatch(8), pf::ae::kNoErr);
  EXPECT_EQ(dispatch(1), pf::ae::kNoErr);
  EXPECT_EQ(log.back(), "one");
  EXPECT_EQ(log.size(), 5u);
}

TEST(AEAsyncResponseHandlerTest, InstalledWhileItLives) {
  pf::test::TestRuntime rt;
  auto& manager = pf::ae::Manager::shared();
  {
    // A separate instance registers for answer events when built and takes the registration back
    // when destroyed.
    AEAsyncResponseHandler own;
    EXPECT_NE(manager.handlers().find(pf::ae::kClassCore, pf::ae::kEventAnswer), nullptr);
  }
  EXPECT_EQ(manager.handlers().find(pf::ae::kClassCore, pf::ae::kEventAnswer), nullptr);
}

}  // namespace
