/*
 * Exercises a pair of queues that carry messages between the main thread and a worker. Invoke
 * sends a message, keeps the main run loop turning while DispatchSynch handles it on the worker,
 * and returns after the response or throws a CThreadedTaskException. A synchronous message can
 * also start a job, which runs on past Invoke and reports to the main thread with a response or an
 * exception, then a completion. Those reports land in Main's log only while the run loop is
 * driven, so the tests run the driver until the expected lines are there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Threads/CMainThreadQueue.h"
#include "app/core/Threads/CTaskThreadQueue.h"
#include "app/core/Threads/CThreadAsyncHandler.h"
#include "app/core/Threads/CThreadProgress.h"
#include "app/core/Threads/CThreadedTaskException.h"
#include "app/core/Threads/TThreadedTask.h"
#include "pf/Dispatch.h"
#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/Timer.h"
#include "pf/test/TestRuntime.h"

namespace {

// Message numbers of the test pair (the system's users start theirs at 3).
enum : int {
  kEcho = 3,        // sync: answers response 10 with the argument doubled
  kFail = 4,        // sync: raises the exception it is given
  kThrowOther = 5,  // sync: raises std::runtime_error
  kStartJob = 6,    // sync: starts an async job
  kWaitFor = 7,     // sync: waits until a flag that only the main thread sets holds
};
// Jobs are numbered apart from messages: 4 is kFail in DispatchSynch but kJobRendezvous in
// DispatchAsynch, and the two never meet.
enum : int { kJobRespond = 1, kJobFail = 2, kJobThrowOther = 3, kJobRendezvous = 4 };
enum : int { kEchoResponse = 10, kJobResponse = 11 };

struct Worker : CTaskThreadQueue {
  // Called on the worker thread, so it may read only atomics or values that no longer change. It
  // must be set before kWaitFor is sent, as calling an empty std::function throws.
  std::function<bool()> waitUntil;
  // Atomic because Abort is called from the waiting main thread, not from the worker's own.
  std::atomic<int> aborts{0};
  // Two jobs meet here: each can only finish when the other runs at the same time.
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m and never reset, so a third rendezvous on the same worker would pass without
  // waiting.
  int arrived = 0;

  // Arguments come out in the order they were passed, and asking for the wrong type fails the
  // call. Returning false means the message was not handled, which the caller sees as an exception
  // with code 0.
  bool DispatchSynch(int message, ThreadMessageData& data) override {
    switch (message) {
      case kEcho: {
        int v = data.args.next<int>();
        return RespondSynch(kEchoResponse, data, ThreadArgs::of(2 * v));
      }
      case kFail:
        throw data.args.next<CThreadedTaskException>();
      case kThrowOther:
        throw std::runtime_error("not ours");
      case kStartJob: {
        // The job number comes first and its value second, matching the order in the tests'
        // kStartJob calls.
        int job = data.args.next<int>();
        int value = data.args.next<int>();
        return InvokeAsynch(job, ThreadArgs::of(value));
      }
      case kWaitFor: {
        // The deadline turns a main thread that never runs its loop into a failed call instead of
        // a test that hangs.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!waitUntil() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return waitUntil();
      }
    }
    return false;
  }
  void DispatchAsynch(int job, ThreadArgs& data) override {
    int value = data.next<int>();
    switch (job) {
      case kJobRespond:
        // The address of a local can be sent because this call returns only after the main thread
        // has handled the response.
        RespondAsynch(kJobResponse, ThreadArgs::of(value, &value));
        return;
      case kJobFail:
        throw CThreadedTaskException(value, "job failed", "detail");
      case kJobThrowOther:
        throw std::logic_error("dropped");
      case kJobRendezvous: {
        std::unique_lock g(m);
        ++arrived;
        cv.notify_all();
        // Waiting gives up m, which lets the other job in to raise the count to 2. If jobs ran one
        // after the other, the first would time out here with a count of 1 and answer -1.
        cv.wait_for(g, std::chrono::seconds(20), [&] { return arrived >= 2; });
        // m is still held during this blocking call, so code on the main thread must not take it,
        // or each side would wait for the other.
        RespondAsynch(kJobResponse, ThreadArgs::of(arrived >= 2 ? value : -1, &value));
        return;
      }
    }
  }
  void Abort() override { ++aborts; }
};

struct Main : CMainThreadQueue {
  std::vector<std::string> log;
  int echoed = 0;
  bool DispatchSynchResponse(int response, ThreadMessageData& data) override {
    if (response == kEchoResponse) {
      echoed = data.response.next<int>();
      return true;
    }
    return CMainThreadQueue::DispatchSynchResponse(response, data);
  }
  bool DispatchAsynchResponse(int response, ThreadArgs& args) override {
    if (response == kJobResponse) {
      int value = args.next<int>();
      int* workersOwn = args.next<int*>();  // the worker's data, valid while it waits
      log.push_back("response " + std::to_string(value) + " " + std::to_string(*workersOwn));
      return true;
    }
    return CMainThreadQueue::DispatchAsynchResponse(response, args);
  }
  void OnAsynchException(const CThreadedTaskException& e) override {
    log.push_back("exception " + std::to_string(e.GetCode()));
  }
  void OnAsynchComplete() override { log.push_back("complete"); }
  std::wstring GetMessageDescription(int message) override {
    return L"message " + std::to_wstring(message);
  }
};

using Pair = TThreadedTask<Main, Worker>;

class CMainThreadQueueTest : public ::testing::Test {
 protected:
  // Declared before the pair, so the runtime exists when the queues are built and is still there
  // when they are destroyed.
  pf::test::TestRuntime t;
  Pair pair;
};

TEST_F(CMainThreadQueueTest, SynchronousCallGetsItsResponseOnTheMainThread) {
  pair.Invoke(kEcho, 21);
  EXPECT_EQ(pair.echoed, 42);
}

TEST_F(CMainThreadQueueTest, FailuresReachTheCallerAsThrownExceptions) {
  // One failing call and what the caller must catch. Only a thrown CThreadedTaskException keeps
  // its code and texts; the other failures arrive as code 0 with empty texts.
  struct Case {
    int message;
    ThreadArgs args;
    int code;
    std::string message_, detail;
  };
  std::vector<Case> cases;
  cases.push_back({kFail, ThreadArgs::of(CThreadedTaskException(42, "m", "d")), 42, "m", "d"});
  cases.push_back({99, {}, 0, "", ""});                                   // no one handles it
  cases.push_back({kThrowOther, {}, 0, "", ""});                          // not our exception type
  cases.push_back({kEcho, ThreadArgs::of(std::string("x")), 0, "", ""});  // wrong argument
  for (auto& c : cases) {
    try {
      pair.Invoke(c.message, std::move(c.args));
      ADD_FAILURE() << "message " << c.message << " did not throw";
    } catch (const CThreadedTaskException& e) {
      EXPECT_EQ(e.GetCode(), c.code) << c.message;
      EXPECT_EQ(e.GetMessage(), c.message_) << c.message;
      EXPECT_EQ(e.GetDetail(), c.detail) << c.message;
    }
  }
}

TEST_F(CMainThreadQueueTest, BlockingInvokeKeepsTimersAndMainQueueWorkRunning) {
  // The worker only finishes once the main thread has run a timer and a main-queue block
  // while it waits inside Invoke.
  std::atomic<bool> timerFired{false}, blockRan{false};
  // Both are queued before Invoke, which blocks this function, so they can run only if the wait
  // itself turns the run loop.
  auto timer = pf::Timer::scheduled(0, false, [&](pf::Timer&) { timerFired = true; });
  pf::dispatch::main().async([&] { blockRan = true; });
  pair.GetWorker().waitUntil = [&] { return timerFired && blockRan; };
  pair.Invoke(kWaitFor);
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(blockRan);
}

TEST_F(CMainThreadQueueTest, TheWaitSleepsInsteadOfSpinning) {
  int passes = 0;
  // Counts the passes of the run loop; registering in the common modes keeps the count independent
  // of the mode the wait uses.
  auto counter =
      pf::make<pf::RunLoopObserver>(pf::RunLoopBeforeTimers, true, 0,
                                    [&](pf::RunLoopObserver&, pf::RunLoopActivity) { ++passes; });
  t.runtime().mainRunLoop().addObserver(counter, {pf::RunLoop::Common});
  auto start = std::chrono::steady_clock::now();
  pair.GetWorker().waitUntil = [&] {
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(150);
  };
  pair.Invoke(kWaitFor);
  // A spinning wait would pump thousands of times in 150 ms; a blocking one a few.
  EXPECT_LT(passes, 20);
  // The observer refers to a local counter, so it has to go before the function returns.
  t.runtime().mainRunLoop().removeObserver(counter);
}

TEST_F(CMainThreadQueueTest, AsynchronousJobsReportThenComplete) {
  pair.Invoke(kStartJob, static_cast<int>(kJobRespond), 5);
  // Invoke returned once the job was started, so its two reports still have to be brought in by
  // driving the loop.
  EXPECT_TRUE(t.driver().runUntil([&] { return pair.log.size() == 2; }));
  EXPECT_EQ(pair.log, (std::vector<std::string>{"response 5 5", "complete"}));

  pair.log.clear();
  pair.Invoke(kStartJob, static_cast<int>(kJobFail), 77);
  EXPECT_TRUE(t.driver().runUntil([&] { return pair.log.size() == 2; }));
  EXPECT_EQ(pair.log, (std::vector<std::string>{"exception 77", "complete"}));

  pair.log.clear();
  pair.Invoke(kStartJob, static_cast<int>(kJobThrowOther), 0);
  // Waits for the job count and not for the log, because this failure sends the main thread
  // nothing except the completion.
  EXPECT_TRUE(t.driver().runUntil([&] { return pair.GetWorker().RunningJobs() == 0; }));
  EXPECT_EQ(pair.log, (std::vector<std::string>{"complete"}));
}

// A job's failure that the main thread does not hear (not a CThreadedTaskException) stays on
// the worker's thread; it leaves a line in the log there, and the job still completes.
TEST_F(CMainThreadQueueTest, AJobsFailureThatStaysOnItsThreadIsLogged) {
  std::mutex lock;
  std::vector<std::string> lines;
  // The sink is called on the job's thread, hence the lock around the lines. It refers to locals,
  // so the previous sink is put back before they go.
  auto previous = t.runtime().setLogSink([&](std::string_view line) {
    std::lock_guard hold(lock);
    lines.emplace_back(line);
  });
  pair.Invoke(kStartJob, static_cast<int>(kJobThrowOther), 0);
  EXPECT_TRUE(t.driver().runUntil([&] { return pair.log.size() == 1; }));
  t.runtime().setLogSink(previous);
  EXPECT_EQ(pair.log, (std::vector<std::string>{"complete"}));
  std::lock_guard hold(lock);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("app/core/Threads/CTaskThreadQueue.cpp:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("dropped"), std::string::npos) << lines[0];
}

TEST_F(CMainThreadQueueTest, TwoJobsRunAtOnceAndEachCompletes) {
  pair.Invoke(kStartJob, static_cast<int>(kJobRendezvous), 1);
  pair.Invoke(kStartJob, static_cast<int>(kJobRendezvous), 2);
  // Two responses and two completions make four lines. The order between the jobs is not fixed, so
  // the lines are counted and not compared as a sequence.
  EXPECT_TRUE(t.driver().runUntil([&] { return pair.log.size() == 4; }));
  EXPECT_EQ(std::count(pair.log.begin(), pair.log.end(), "complete"), 2);
  EXPECT_EQ(std::count(pair.log.begin(), pair.log.end(), "response 1 1"), 1);
  EXPECT_EQ(std::count(pair.log.begin(), pair.log.end(), "response 2 2"), 1);
}

// A progress object whose pump asks to cancel.
struct CancellingProgress : Ovalith::CBaseObject<IThreadProgress> {
  void SetStatusMessage(const std::wstring&) override {}
  // Pumps through a real progress object first, so the main thread's work still gets done, then
  // answers false, which the waiting loop takes as a wish to cancel.
  bool HandleEvents() override {
    CThreadProgress inner;
    inner.HandleEvents();
    return false;
  }
};

struct CancelledMain : Main {
  void Invoke(int message, ThreadArgs args) override {
    // The same wait as the base, with a pump that cancels: shows the abort path.
    Ovalith::CBasePtr<CThreadAsyncHandler> handler(new CThreadAsyncHandler(new CancellingProgress));
    // Lives in this frame while the worker uses it, so the loop below must wait for the worker to
    // finish even after a cancel and cannot throw straight away.
    ThreadMessageData data;
    data.args = std::move(args);
    SendSynchMessage(message, data, handler.get());
    bool aborted = false;
    while (handler->GetState() == CThreadAsyncHandler::kPending) {
      // The pump is asked first so that it runs on each pass; the flag then limits Abort to a
      // single call.
      if (!handler->GetProgress()->HandleEvents() && !aborted) {
        aborted = true;
        m_taskQueue->Abort();
      }
      // The pump may just have brought the reply, and sleeping after that could wait for work that
      // never comes.
      if (handler->GetState() == CThreadAsyncHandler::kPending)
        pf::RunLoop::main().waitForWork(pf::RunLoop::Default);
    }
    if (aborted) throw CThreadedTaskException(CThreadedTaskException::kAborted, "", "");
  }
};

TEST(CThreadProgressTest, HandleEventsOffTheMainThreadTouchesNothing) {
  pf::test::TestRuntime t;
  std::vector<int> dispatched;
  t.runtime().eventSource().setDispatcher(
      [&](const pf::Event& e) { dispatched.push_back(e.keyCode); });
  t.runtime().eventSource().postQueued(pf::Event::keyDown(7));
  auto* progress = IThreadProgress::CreateInstance();
  // This reference is given back by Release at the end of the test.
  progress->AddRef();
  bool answer = false;
  // Joining at once makes the plain bool readable here. The answer true means carry on, although
  // nothing was pumped and the event is still queued.
  std::thread([&] { answer = progress->HandleEvents(); }).join();
  EXPECT_TRUE(answer);
  EXPECT_EQ(t.runtime().eventSource().queuedCount(), 1u);
  // On the main thread the waiting event is dispatched to the application.
  EXPECT_TRUE(progress->HandleEvents());
  EXPECT_EQ(dispatched, (std::vector<int>{7}));
  progress->Release();
}

TEST(CThreadedTaskExceptionTest, ErrorMessageText) {
  // The text is built from the code and the detail, with a carriage return between them; the
  // message "m" is left out. With code 10001 the detail is the whole text.
  EXPECT_EQ(CThreadedTaskException(42, "m", "d").GetErrorMessage(), L"Error: 42\rd");
  EXPECT_EQ(CThreadedTaskException(10001, "m", "Whole text").GetErrorMessage(), L"Whole text");
  EXPECT_EQ(CThreadedTaskException(-3, "", "caf\xC3\xA9").GetErrorMessage(),
            L"Error: -3\rcaf\u00e9");
  // Not UTF-8: read as Windows Latin 1.
  EXPECT_EQ(CThreadedTaskException(1, "", "caf\xE9").GetErrorMessage(), L"Error: 1\rcaf\u00e9");
}

TEST(CMainThreadQueueCancelTest, ACancelledWaitAbortsTheWorkerAndThrows10000) {
  pf::test::TestRuntime t;
  TThreadedTask<CancelledMain, Worker> pair;
  std::atomic<bool> release{false};
  pair.GetWorker().waitUntil = [&] { return release.load(); };
  // Abort only counts in this worker, so the wait ends when this thread sets the flag after 30 ms.
  // Invoke therefore throws after the worker is done, not at the moment of the cancel.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    release = true;
  });
  try {
    pair.Invoke(kWaitFor, ThreadArgs());
    ADD_FAILURE() << "no exception";
  } catch (const CThreadedTaskException& e) {
    EXPECT_EQ(e.GetCode(), 10000);
    EXPECT_EQ(e.GetMessage(), "");
  }
  // A thread object destroyed while still joinable would end the program.
  releaser.join();
  EXPECT_EQ(pair.GetWorker().aborts.load(), 1);
}

}  // namespace
