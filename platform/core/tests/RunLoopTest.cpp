#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pf/Clock.h"
#include "pf/EventSource.h"
#include "pf/MainQueue.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationQueue.h"
#include "pf/RunLoop.h"
#include "pf/Timer.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::RunLoop;
using pf::RunResult;

class RunLoopTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime t;
  RunLoop& loop = t.runtime().mainRunLoop();
  std::vector<std::string> log;

  double now() { return t.clock().monotonic(); }
  pf::Ref<pf::RunLoopObserver> observe(unsigned activities, long order, std::string name,
                                       std::vector<std::string> modes = {RunLoop::Common}) {
    auto o = pf::make<pf::RunLoopObserver>(
        activities, true, order, [this, name](pf::RunLoopObserver&, pf::RunLoopActivity a) {
          log.push_back(name + ":" + std::to_string(a));
        });
    loop.addObserver(o, std::move(modes));
    return o;
  }
};

TEST_F(RunLoopTest, OnePassRunsTheStepsInOrder) {
  observe(pf::RunLoopAllActivities, 0, "obs");
  auto timer = pf::Timer::scheduled(0, false, [&](pf::Timer&) { log.push_back("timer"); });
  loop.perform([&] { log.push_back("performer"); });
  t.runtime().mainQueue().async([&] { log.push_back("main-queue"); });
  t.runtime().eventSource().post(pf::Event::keyDown(0, u"a"));
  t.runtime().notificationQueue().enqueue(pf::Notification::make("Soon"), pf::PostingStyle::ASAP);
  auto token = t.runtime().notificationCenter().observe(
      "Soon", {}, [&](const pf::Notification&) { log.push_back("asap"); });

  EXPECT_EQ(loop.runOnce(RunLoop::Default, 0, false), RunResult::TimedOut);
  EXPECT_EQ(log, (std::vector<std::string>{"obs:1", "obs:2", "timer", "obs:4", "performer",
                                           "main-queue", "asap", "obs:128"}));
  // The input was moved into the event queue, where it is pending.
  EXPECT_TRUE(t.runtime().eventSource().hasPending());
}

TEST_F(RunLoopTest, ResultCodes) {
  // Nothing in the mode can ever arrive.
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 10, false), RunResult::Finished);
  // A zero time-out returns at once and never calls "before waiting".
  observe(pf::RunLoopBeforeWaiting, 0, "idle");
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 0, true), RunResult::TimedOut);
  EXPECT_TRUE(log.empty());
  // A handled source ends the run when asked; a timer alone does not count.
  auto timer = pf::Timer::scheduled(0, false, [](pf::Timer&) {});
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 0, true), RunResult::TimedOut);
  loop.perform([] {});
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 0, true), RunResult::HandledSource);
  // A deadline with a later timer times out, the clock standing at the deadline.
  auto later = pf::Timer::scheduled(5, false, [](pf::Timer&) {});
  double start = now();
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 2, false), RunResult::TimedOut);
  EXPECT_DOUBLE_EQ(now(), start + 2);
  // stop() from inside ends the run.
  auto stopper = pf::Timer::scheduled(1, false, [&](pf::Timer&) { loop.stop(); });
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 100, false), RunResult::Stopped);
  EXPECT_DOUBLE_EQ(now(), start + 3);
}

TEST_F(RunLoopTest, TimersFireByDueTimeThenCreationWithTheClockAtEachDueTime) {
  std::vector<std::pair<std::string, double>> fired;
  auto mk = [&](std::string name, double in) {
    return pf::Timer::scheduled(in, false, [&, name](pf::Timer&) {
      fired.push_back({name, now()});
    });
  };
  double start = now();
  auto c = mk("c", 2.0);
  auto a = mk("a", 1.0);
  auto b = mk("b", 1.0);
  auto d = mk("d", 0.5);
  t.driver().runFor(3);
  ASSERT_EQ(fired.size(), 4u);
  EXPECT_EQ(fired[0], std::make_pair(std::string("d"), start + 0.5));
  EXPECT_EQ(fired[1], std::make_pair(std::string("a"), start + 1.0));
  EXPECT_EQ(fired[2], std::make_pair(std::string("b"), start + 1.0));
  EXPECT_EQ(fired[3], std::make_pair(std::string("c"), start + 2.0));
  EXPECT_FALSE(a->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerSkipsDatesAlreadyPast) {
  std::vector<double> at;
  double start = now();
  auto r = pf::Timer::scheduled(1, true, [&](pf::Timer&) { at.push_back(now() - start); });
  t.driver().runFor(2.5);
  EXPECT_EQ(at, (std::vector<double>{1, 2}));
  // Code that never waits moved time on by 3.7 s: one firing, then back on the grid.
  t.clock().advance(3.7);
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_EQ(at.size(), 3u);
  EXPECT_DOUBLE_EQ(r->fireTime() - start, 7.0);
  r->invalidate();
  t.driver().runFor(10);
  EXPECT_EQ(at.size(), 3u);
}

TEST_F(RunLoopTest, DefaultModeTimerWaitsDuringANestedModalRun) {
  bool defaultFired = false, commonFired = false;
  auto def = pf::Timer::scheduled(1, false, [&](pf::Timer&) { defaultFired = true; });
  auto common = pf::Timer::make(1, false, [&](pf::Timer&) { commonFired = true; });
  loop.addTimer(common, {RunLoop::Common});
  // A modal pass nested inside a default-mode performer.
  loop.perform(
      [&] {
        EXPECT_EQ(loop.currentMode(), RunLoop::Default);
        t.clock().advance(2);
        EXPECT_EQ(loop.runOnce(RunLoop::ModalPanel, 0, false), RunResult::TimedOut);
        EXPECT_EQ(loop.currentMode(), RunLoop::Default);
        EXPECT_TRUE(commonFired);
        EXPECT_FALSE(defaultFired);
      },
      0, {RunLoop::Default});
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_FALSE(defaultFired);
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_TRUE(defaultFired);
}

// An action that runs the loop again (a panel, a wait inside an operation) is never
// entered a second time by its own timer from that nested run.
TEST_F(RunLoopTest, ATimerNeverFiresAgainFromInsideItsOwnAction) {
  int onceRuns = 0, repeatRuns = 0, firedInside = 0;
  bool inside = false;
  auto once = pf::Timer::make(1, false, [&](pf::Timer&) {
    if (++onceRuns > 1) return;
    // It waits out its time: the timer that is firing is not due work to spin on.
    const double before = now();
    EXPECT_EQ(loop.runOnce(RunLoop::ModalPanel, 1, false), RunResult::TimedOut);
    EXPECT_DOUBLE_EQ(now() - before, 1.0);
  });
  auto repeating = pf::Timer::make(1, true, [&](pf::Timer&) {
    ++repeatRuns;
    if (inside) {
      ++firedInside;
      return;
    }
    inside = true;
    // Longer than the interval: its next date passes while the action still runs.
    t.clock().advance(2.5);
    (void)loop.runOnce(RunLoop::ModalPanel, 0, false);
    inside = false;
  });
  loop.addTimer(once, {RunLoop::Common});
  auto later = pf::Timer::make(10, false, [](pf::Timer&) {});
  loop.addTimer(later, {RunLoop::Common});
  t.clock().advance(1);
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_EQ(onceRuns, 1);
  EXPECT_FALSE(once->isValid());

  loop.addTimer(repeating, {RunLoop::Common});
  t.clock().advance(1);
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_EQ(firedInside, 0);
  EXPECT_EQ(repeatRuns, 1);
  // Back outside, the repeating timer keeps its schedule.
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_EQ(repeatRuns, 2);
  EXPECT_TRUE(repeating->isValid());
  repeating->invalidate();
}

TEST_F(RunLoopTest, ObserversRunByOrderAndANestedRunNeverReentersOne) {
  int depthSeen = 0;
  auto outer = pf::make<pf::RunLoopObserver>(pf::RunLoopBeforeWaiting, true, 5,
                                             [&](pf::RunLoopObserver&, pf::RunLoopActivity) {
                                               log.push_back("outer");
                                               // A nested run with a time-out: it waits, so it
                                               // would call "before waiting" again.
                                               ++depthSeen;
                                               (void)loop.runOnce(RunLoop::Default, 1, false);
                                               --depthSeen;
                                             });
  loop.addObserver(outer, {RunLoop::Common});
  observe(pf::RunLoopBeforeWaiting, -1, "first");
  auto keep = pf::Timer::scheduled(3, false, [](pf::Timer&) {});
  (void)loop.runOnce(RunLoop::Default, 2, true);
  // "first" ran in the outer pass and in the nested one; "outer" once only.
  EXPECT_EQ(std::count(log.begin(), log.end(), "outer"), 1);
  EXPECT_EQ(log.front(), "first:32");
  EXPECT_GE(std::count(log.begin(), log.end(), "first:32"), 2);
  EXPECT_EQ(depthSeen, 0);
}

TEST_F(RunLoopTest, PerformersRunByOrderThenFifoAndOnlyInTheirModes) {
  loop.perform([&] { log.push_back("b100"); }, 100, {RunLoop::Default, RunLoop::ModalPanel});
  loop.perform([&] { log.push_back("a0"); }, 0, {RunLoop::Default});
  loop.perform([&] { log.push_back("c100"); }, 100, {RunLoop::Default});
  loop.perform([&] { log.push_back("tracking"); }, 0, {RunLoop::EventTracking});
  loop.perform(
      [&] {
        log.push_back("adds");
        loop.perform([&] { log.push_back("added later"); }, -5, {RunLoop::Default});
      },
      50, {RunLoop::Default});
  (void)loop.runOnce(RunLoop::ModalPanel, 0, false);
  EXPECT_EQ(log, (std::vector<std::string>{"b100"}));
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_EQ(log, (std::vector<std::string>{"b100", "a0", "adds", "c100"}));
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_EQ(log.back(), "added later");
  EXPECT_EQ(loop.performerCount(), 1u);  // the event-tracking one waits
}

TEST_F(RunLoopTest, MainQueueIsServedInCommonModesOnly) {
  int ran = 0;
  t.runtime().mainQueue().async([&] { ++ran; });
  (void)loop.runOnce("PrivateWait", 0, false);
  EXPECT_EQ(ran, 0);
  (void)loop.runOnce(RunLoop::ModalPanel, 0, false);
  EXPECT_EQ(ran, 1);
}

TEST_F(RunLoopTest, DescriptorSourceIsHandled) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  int id = loop.addDescriptor(fds[0], POLLIN, [&](short) {
    char buf[16];
    auto n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) got.append(buf, n);
  });
  ASSERT_EQ(::write(fds[1], "hi", 2), 2);
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 0, true), RunResult::HandledSource);
  EXPECT_EQ(got, "hi");
  loop.removeDescriptor(id);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(RunLoopTest, VirtualClockJumpsToScriptedInput) {
  double start = now();
  t.runtime().eventSource().post(pf::Event::keyDown(36, u"\r"), 0.25);
  EXPECT_EQ(loop.runOnce(RunLoop::Default, 10, true), RunResult::HandledSource);
  EXPECT_DOUBLE_EQ(now(), start + 0.25);
  auto e = t.runtime().eventSource().take();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->keyCode, 36);
  EXPECT_DOUBLE_EQ(e->timestamp, start + 0.25);
  EXPECT_DOUBLE_EQ(t.clock().idleSeconds(), 0);
}

TEST_F(RunLoopTest, BackgroundWorkInFlightIsAwaitedForReal) {
  // A worker thread posts to the main queue while a far timer is pending: the virtual
  // clock must not jump past the worker's result.
  auto far = pf::Timer::scheduled(100, false, [](pf::Timer&) {});
  double start = now();
  bool got = false;
  auto token = std::make_unique<pf::Runtime::WorkToken>(t.runtime());
  std::thread worker([&, tk = std::move(token)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.runtime().mainQueue().async([&] { got = true; });
    tk.reset();
  });
  EXPECT_TRUE(t.driver().runUntil([&] { return got; }));
  worker.join();
  EXPECT_DOUBLE_EQ(now(), start);
}

TEST_F(RunLoopTest, ObserverRemovedByAnEarlierOneIsNotCalled) {
  pf::Ref<pf::RunLoopObserver> second;
  auto first = pf::make<pf::RunLoopObserver>(pf::RunLoopBeforeTimers, true, 0,
                                             [&](pf::RunLoopObserver&, pf::RunLoopActivity) {
                                               log.push_back("first");
                                               loop.removeObserver(second);
                                             });
  loop.addObserver(first, {RunLoop::Common});
  second = observe(pf::RunLoopBeforeTimers, 1, "second");
  (void)loop.runOnce(RunLoop::Default, 0, false);
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(RunLoopTest, RunUntilIdleCallsBeforeWaitingOnce) {
  observe(pf::RunLoopBeforeWaiting, 0, "idle");
  t.driver().runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"idle:32"}));
}

}  // namespace
