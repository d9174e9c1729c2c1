#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/Idle/CIdleTask.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Idle/IdleHandler.h"
#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

struct LoggingTask : CIdleTask {
  LoggingTask(std::vector<std::string>& runs, std::string n, bool urgent = false)
      : log(runs), name(std::move(n)), priority(urgent) {}
  bool OnIdleTask() override {
    log.push_back(name);
    return onRun ? onRun() : false;
  }
  bool IsPriority() override { return priority; }
  std::vector<std::string>& log;
  std::string name;
  bool priority;
  std::function<bool()> onRun;
};

class IdleHandlerTest : public ::testing::Test {
 protected:
  IdleHandlerTest() {
    previousTurn = IdleHandler::SetEngineIdleTurn([this] { log.push_back("engine"); });
    handler = pf::make<IdleHandler>();
  }
  ~IdleHandlerTest() override {
    handler.reset();
    IdleHandler::SetEngineIdleTurn(previousTurn);
  }
  void SetUp() override {
    ASSERT_TRUE(gIdleTasks.ActiveTasks().empty());
    ASSERT_TRUE(gIdleTasks.ParkedTasks().empty());
  }
  using V = std::vector<std::string>;

  pf::test::TestRuntime t;
  std::vector<std::string> log;
  std::function<void()> previousTurn;
  pf::Ref<IdleHandler> handler;
};

TEST_F(IdleHandlerTest, PassRunsTheEngineTurnThenTasksPriorityFirstUntilInputIsPending) {
  LoggingTask a(log, "a"), b(log, "b"), c(log, "c"), p(log, "p", true);
  b.onRun = [&] {
    t.runtime().eventSource().post(pf::Event::keyDown(0, u"x"));  // the user types
    return false;
  };
  a.StartIdling();
  b.StartIdling();
  c.StartIdling();
  p.StartIdling();
  t.driver().runUntilIdle();
  EXPECT_EQ(log, (V{"engine", "p", "a", "b"}));

  // The input is handled; the next pass starts with the task the input cut off.
  log.clear();
  EXPECT_TRUE(t.runtime().eventSource().take());
  b.onRun = nullptr;
  t.driver().runUntilIdle();
  EXPECT_EQ(log, (V{"engine", "c", "p", "a", "b"}));
}

TEST_F(IdleHandlerTest, InputAlreadyWaitingEndsThePassAfterOneSlice) {
  LoggingTask a(log, "a"), b(log, "b");
  a.StartIdling();
  b.StartIdling();
  // Input that arrived earlier and nobody has dispatched yet is still pending input.
  t.runtime().eventSource().postQueued(pf::Event::keyDown(0, u"x"));
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  t.driver().runUntilIdle();
  EXPECT_EQ(log, (V{"engine", "a"}));
}

TEST_F(IdleHandlerTest, NoIdleWorkWhileAMenuIsTrackedOrAModalPanelRuns) {
  LoggingTask a(log, "a");
  a.StartIdling();
  t.driver().runUntilIdle(pf::RunLoop::EventTracking);
  t.driver().runUntilIdle(pf::RunLoop::ModalPanel);
  EXPECT_TRUE(log.empty());
  t.driver().runUntilIdle();
  EXPECT_EQ(log, (V{"engine", "a"}));
}

TEST_F(IdleHandlerTest, ATaskThatAlwaysWantsMoreDoesNotHoldTheMainThread) {
  int runs = 0;
  LoggingTask greedy(log, "greedy");
  greedy.onRun = [&] {
    ++runs;
    return true;
  };
  greedy.StartIdling();
  // Another "before waiting" observer (a renderer's redraw, say) after the idle pass.
  int redraws = 0;
  auto redraw =
      pf::make<pf::RunLoopObserver>(pf::RunLoopBeforeWaiting, true, 10,
                                    [&](pf::RunLoopObserver&, pf::RunLoopActivity) { ++redraws; });
  t.runtime().mainRunLoop().addObserver(redraw, {pf::RunLoop::Common});

  t.driver().runUntilIdle();  // returns: the pass ended
  EXPECT_EQ(runs, static_cast<int>(IdleHandler::kMaxTaskRunsPerPass));
  EXPECT_EQ(redraws, 1);
  // The loop does not go to sleep with work left: the next turn continues it.
  t.driver().runUntilIdle();
  EXPECT_EQ(runs, 2 * static_cast<int>(IdleHandler::kMaxTaskRunsPerPass));

  // With slices that take time, the pass ends when its time slice is spent.
  runs = 0;
  greedy.onRun = [&] {
    ++runs;
    t.clock().advance(1.0 / 64);
    return true;
  };
  t.driver().runUntilIdle();
  EXPECT_EQ(runs, 4);  // 4/64 s is the first total past the 0.05 s slice
  greedy.StopIdling();
  t.runtime().mainRunLoop().removeObserver(redraw);
}

TEST_F(IdleHandlerTest, TimersStillFireBetweenSlices) {
  bool fired = false;
  auto timer = pf::Timer::scheduled(0.02, false, [&](pf::Timer&) { fired = true; });
  LoggingTask slow(log, "slow");
  int runs = 0;
  slow.onRun = [&] {
    t.clock().advance(0.01);
    return ++runs < 3;
  };
  slow.StartIdling();
  t.driver().runUntilIdle();
  EXPECT_TRUE(fired);
  EXPECT_EQ(runs, 3);
  slow.StopIdling();
}

TEST_F(IdleHandlerTest, WithoutTheHandlerTasksWaitAndTheObserverGoesWithIt) {
  handler.reset();
  LoggingTask a(log, "a");
  a.StartIdling();
  t.driver().runUntilIdle();
  EXPECT_TRUE(log.empty());
  // Code that must wait for idle work may run the tasks itself.
  EXPECT_FALSE(gIdleTasks.DoIdleTasks());
  EXPECT_EQ(log, (V{"a"}));
}

}  // namespace
