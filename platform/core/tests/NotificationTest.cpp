/*
 * Covers the notification center, which delivers a post to matching observers before the post
 * returns, and the queue in front of it, which holds notifications until the run loop reaches a
 * suitable point and merges equal ones. Observers register either as a weakly held object with a
 * method name, or as a callback whose returned observation keeps it registered. The queue tests
 * drive single run loop passes with a zero time-out to see at which point a notification comes
 * out. One test posts from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationQueue.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

// Records the names it was notified of, in order, so that one comparison checks both matching and
// sequence.
struct Listener : pf::Object {
  std::vector<std::string> got;
  void handle(pf::Notification* n) { got.push_back(n ? n->name() : "?"); }
  const pf::MethodTable& methods() const override {
    // Built once on first use and shared by all listeners; it extends the table of the base class,
    // and the center finds the handler in it by the text "handle:".
    static const auto t = pf::MethodTable::of<Listener>(pf::Object::classMethods())
                              .action("handle:", &Listener::handle);
    return t;
  }
};

class NotificationTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime t;
  // Both references point into the runtime, so t must stay declared before them: members are
  // initialised in that order.
  pf::NotificationCenter& center = t.runtime().notificationCenter();
  pf::NotificationQueue& queue = t.runtime().notificationQueue();
};

TEST_F(NotificationTest, MatchingByNameAndObject) {
  auto sender = pf::make<Listener>();
  auto l = pf::make<Listener>();
  center.addObserver(l.get(), "handle:", "A");                      // name A, any object
  center.addObserver(l.get(), "handle:", "", pf::Value(sender));    // any name, this sender
  center.addObserver(l.get(), "handle:", "B", pf::Value("conn1"));  // plain value by equality
  center.post("A");
  center.post("X", pf::Value(sender));
  center.post("B", pf::Value("conn1"));
  center.post("B", pf::Value("conn2"));
  // One entry per post: "A" has no sender and meets the first registration only, "X" meets the
  // second, the first "B" the third, and the "B" from conn2 none.
  EXPECT_EQ(l->got, (std::vector<std::string>{"A", "X", "B"}));
  // Drops only the registration for that name; the call without a name further down drops the
  // rest.
  center.removeObserver(l.get(), "A");
  center.post("A");
  EXPECT_EQ(l->got.size(), 3u);
  center.removeObserver(l.get());
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(NotificationTest, DeliveryWalksASnapshotAndObserversAreWeak) {
  std::vector<std::string> log;
  // Declared ahead of the callback that resets and assigns them while the post is still running.
  pf::Ref<pf::NotificationObservation> second, added;
  auto first = center.observe("N", {}, [&](const pf::Notification&) {
    log.push_back("first");
    second.reset();  // removed during the post: skipped
    // Registered during the post, so not in its snapshot: it is first called by the next post.
    added = center.observe("N", {}, [&](const pf::Notification&) { log.push_back("added"); });
  });
  second = center.observe("N", {}, [&](const pf::Notification&) { log.push_back("second"); });
  center.post("N");
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  // Otherwise the next post would run this callback again and log "first" a second time.
  first.reset();
  center.post("N");
  EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
  {
    auto dying = pf::make<Listener>();
    center.addObserver(dying.get(), "handle:", "N");
  }
  center.post("N");  // the dead listener is skipped, not called
  // The third entry comes from the added observer, which is still registered.
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(NotificationTest, PostsFromManyThreadsWhileObserversComeAndGo) {
  std::atomic<int> delivered{0};
  auto keep = center.observe("T", {}, [&](const pf::Notification&) { ++delivered; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        // Registers and removes an observer around each post, so the observer list changes while
        // other threads walk it.
        auto tmp = center.observe("T", {}, [](const pf::Notification&) {});
        center.post("T");
      }
    });
  for (auto& th : threads)
    th.join();
  // 4 threads times 200 posts. The count is exact after the joins because each post delivers on
  // its own thread before returning.
  EXPECT_EQ(delivered.load(), 800);
}

TEST_F(NotificationTest, AsSoonAsPossiblePostsAfterTheSourcesAndCoalescesByName) {
  std::vector<std::string> log;
  auto obs = center.observe("ReportErrorNow", {},
                            [&](const pf::Notification&) { log.push_back("posted"); });
  // Runs as a source within the pass, so the log shows whether the queue waits until it has
  // finished.
  t.runtime().mainRunLoop().perform([&] {
    log.push_back("event");
    queue.enqueue(pf::Notification::make("ReportErrorNow"), pf::PostingStyle::ASAP);
    // Same name and no sender on either, so it merges with the first and "posted" appears once.
    queue.enqueue(pf::Notification::make("ReportErrorNow"), pf::PostingStyle::ASAP);
    log.push_back("event end");
  });
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  EXPECT_EQ(log, (std::vector<std::string>{"event", "event end", "posted"}));
}

TEST_F(NotificationTest, QueuedNotificationWaitsOutAModalRun) {
  int posted = 0;
  auto obs = center.observe("Later", {}, [&](const pf::Notification&) { ++posted; });
  // No modes are given, and the modal pass below shows that the default ones leave that mode out;
  // the notification stays queued for the next default pass.
  queue.enqueue(pf::Notification::make("Later"), pf::PostingStyle::ASAP);
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::ModalPanel, 0, false);
  EXPECT_EQ(posted, 0);
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  EXPECT_EQ(posted, 1);
}

TEST_F(NotificationTest, WhenIdlePostsBeforeWaitingAndNowPostsAtOnce) {
  std::vector<std::string> log;
  auto a = center.observe("Idle", {}, [&](const pf::Notification&) { log.push_back("idle"); });
  auto b = center.observe("Now", {}, [&](const pf::Notification&) { log.push_back("now"); });
  queue.enqueue(pf::Notification::make("Idle"), pf::PostingStyle::WhenIdle);
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  EXPECT_TRUE(log.empty());  // a zero time-out never gets to "before waiting"
  queue.enqueue(pf::Notification::make("Now"), pf::PostingStyle::Now);
  EXPECT_EQ(log, (std::vector<std::string>{"now"}));
  // Lets the loop run until it has nothing left and would wait, which is when WhenIdle
  // notifications go out.
  t.driver().runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"now", "idle"}));
}

TEST_F(NotificationTest, CoalescingOnSenderKeepsDifferentSenders) {
  int posted = 0;
  auto obs = center.observe("C", {}, [&](const pf::Notification&) { ++posted; });
  queue.enqueue(pf::Notification::make("C", pf::Value(1)), pf::PostingStyle::ASAP);
  queue.enqueue(pf::Notification::make("C", pf::Value(2)), pf::PostingStyle::ASAP);
  queue.enqueue(pf::Notification::make("C", pf::Value(1)), pf::PostingStyle::ASAP);
  queue.enqueue(pf::Notification::make("C", pf::Value(1)), pf::PostingStyle::ASAP,
                pf::CoalesceNone);
  // Sender 1 and sender 2 are kept, the second post from 1 merges with the first, and the last is
  // added because it asks for no merging: 3 in all.
  EXPECT_EQ(queue.queuedCount(), 3u);
  queue.dequeueMatching(*pf::Notification::make("C", pf::Value(2)), pf::CoalesceOnSender);
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  // Removing the one from sender 2 left the two from sender 1.
  EXPECT_EQ(posted, 2);
}

}  // namespace
