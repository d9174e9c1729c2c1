/*
 * Exercises the worker pool, the main queue and the perform helper against a test runtime. The
 * test body is the main thread: nothing queued for it runs until the body pumps through the driver
 * or the run loop, so a worker in a main-thread sync stays blocked until then. The tests therefore
 * start work, pump until a condition holds, and only then look at results. The last two tests
 * destroy the runtime with work still outstanding.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pf/Dispatch.h"
#include "pf/Perform.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

class DispatchTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime t;
};

TEST_F(DispatchTest, GlobalBlocksRunConcurrently) {
  // Two blocks that each wait for the other can only finish when they run at once.
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m; the condition below reads it under the same lock, so an arrival before the wait
  // starts is not missed.
  int arrived = 0;
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i)
    pf::dispatch::global().async([&] {
      std::unique_lock g(m);
      ++arrived;
      cv.notify_all();
      cv.wait(g, [&] { return arrived == 2; });
      ++done;
    });
  EXPECT_TRUE(t.driver().runUntil([&] { return done == 2; }));
}

TEST_F(DispatchTest, WorkerResultsComeBackThroughTheMainQueueOnTheMainThread) {
  // Needs no lock: the pushes and the size check below both happen on the main thread.
  std::vector<int> results;
  std::atomic<bool> wrongThread{false};
  for (int i = 0; i < 20; ++i)
    pf::dispatch::global().async([&, i] {
      int r = i * i;
      // r is captured by value because the worker block returns, and its local dies, before the
      // main thread gets here.
      pf::dispatch::main().async([&, r] {
        if (!t.runtime().isMainThread()) wrongThread = true;
        results.push_back(r);
      });
    });
  EXPECT_TRUE(t.driver().runUntil([&] { return results.size() == 20; }));
  EXPECT_FALSE(wrongThread);
}

TEST_F(DispatchTest, MainSyncFromAWorkerIsServedByThePumpingMainThread) {
  int value = 0;
  std::atomic<bool> finished{false};
  pf::dispatch::global().async([&] {
    // Blocks this worker until the main thread, pumping in runUntil, has run the block; that also
    // makes the plain int fit to read afterwards.
    pf::dispatch::main().sync([&] { value = 42; });
    // The block ran before sync returned.
    EXPECT_EQ(value, 42);
    finished = true;
  });
  EXPECT_TRUE(t.driver().runUntil([&] { return finished.load(); }));
}

TEST_F(DispatchTest, SyncCarriesExceptionsBack) {
  // The exception is thrown on a worker but has to surface in the caller that waits in sync.
  EXPECT_THROW(pf::dispatch::global().sync([] { throw std::runtime_error("worker"); }),
               std::runtime_error);
  // On the main thread main().sync runs inline.
  EXPECT_THROW(pf::dispatch::main().sync([] { throw std::logic_error("main"); }), std::logic_error);
  // The reverse direction: thrown on the main thread, caught on the waiting worker.
  std::atomic<bool> caught{false};
  pf::dispatch::global().async([&] {
    try {
      pf::dispatch::main().sync([] { throw std::runtime_error("from main"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  EXPECT_TRUE(t.driver().runUntil([&] { return caught.load(); }));
}

TEST_F(DispatchTest, PoolGrowsWhenEveryThreadWaitsForTheMainThread) {
  // More blocks than cores, each waiting for the main thread: a fixed pool would deadlock.
  const int n = 3 * static_cast<int>(std::thread::hardware_concurrency()) + 2;
  std::atomic<int> done{0};
  for (int i = 0; i < n; ++i)
    pf::dispatch::global().async([&] {
      pf::dispatch::main().sync([] {});
      ++done;
    });
  EXPECT_TRUE(t.driver().runUntil([&] { return done == n; }));
}

TEST_F(DispatchTest, PerformOnMainThreadWaitsOrNot) {
  std::atomic<int> order{0};
  int syncAt = -1, asyncAt = -1;
  std::atomic<bool> done{false};
  pf::dispatch::global().async([&] {
    // Queued first without waiting, so it takes number 0; the waiting one behind it takes 1. Once
    // the second returns both have run, which is why done may be set then.
    pf::performOnMainThread([&] { asyncAt = order++; }, false);
    pf::performOnMainThread([&] { syncAt = order++; }, true);
    done = true;
  });
  EXPECT_TRUE(t.driver().runUntil([&] { return done.load(); }));
  EXPECT_EQ(asyncAt, 0);
  EXPECT_EQ(syncAt, 1);
  // On the main thread a waiting perform runs inline; a non-waiting one later.
  bool inlineRan = false, laterRan = false;
  pf::performOnMainThread([&] { inlineRan = true; }, true);
  EXPECT_TRUE(inlineRan);
  pf::performOnMainThread([&] { laterRan = true; }, false);
  // Still queued: a non-waiting perform does not run inline even on the main thread, and needs the
  // run loop pass that follows.
  EXPECT_FALSE(laterRan);
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  EXPECT_TRUE(laterRan);
}

TEST(DispatchTeardownTest, RuntimeTeardownWaitsForWorkersThatNeedTheMainThread) {
  // Declared outside the block so that it outlives the runtime and the worker that writes it.
  std::atomic<bool> served{false};
  {
    pf::test::TestRuntime t;
    pf::dispatch::global().async([&] {
      // Gives the main thread time to enter the teardown before the worker asks for it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pf::dispatch::main().sync([&] { served = true; });
    });
  }  // the runtime goes while its worker still needs the main thread
  EXPECT_TRUE(served);
}

TEST(DispatchTeardownTest, BlocksNeverRunAreDroppedNotRunAtTeardown) {
  // The queued block holds its own reference to the flag, so the flag stays valid however late the
  // block is dropped.
  auto ran = std::make_shared<bool>(false);
  {
    pf::test::TestRuntime t;
    pf::dispatch::main().async([ran] { *ran = true; });
  }
  EXPECT_FALSE(*ran);
}

}  // namespace
