#include "pf/test/RunLoopDriver.h"

#include <gtest/gtest.h>

#include "pf/Clock.h"
#include "pf/RunLoopObserver.h"
#include "pf/Runtime.h"

namespace pf::test {

RunLoopDriver::RunLoopDriver(pf::Runtime& rt) : rt_(rt) {}
RunLoopDriver::RunLoopDriver() : rt_(pf::Runtime::current()) {}

void RunLoopDriver::runFor(double seconds, const std::string& mode) {
  auto& clock = rt_.clock();
  double deadline = clock.monotonic() + seconds;
  while (clock.monotonic() < deadline) {
    auto r = rt_.mainRunLoop().runOnce(mode, deadline - clock.monotonic(), false);
    if (r == pf::RunResult::Finished) {
      clock.jumpTo(deadline);  // nothing can arrive: the time just passes
      break;
    }
    if (r == pf::RunResult::Stopped) break;
  }
}

bool RunLoopDriver::runUntil(const std::function<bool()>& done, double maxSeconds,
                             const std::string& mode) {
  auto& clock = rt_.clock();
  double deadline = clock.monotonic() + maxSeconds;
  while (!done()) {
    double left = deadline - clock.monotonic();
    if (left <= 0) {
      ADD_FAILURE() << "run loop: condition not met within " << maxSeconds << " s";
      return false;
    }
    auto r = rt_.mainRunLoop().runOnce(mode, left, true);
    if (r == pf::RunResult::Finished && !done()) {
      ADD_FAILURE() << "run loop: condition not met and nothing can arrive";
      return false;
    }
  }
  return true;
}

pf::RunResult RunLoopDriver::runDue(const std::string& mode) {
  return rt_.mainRunLoop().runOnce(mode, 0, false);
}

void RunLoopDriver::runUntilIdle(const std::string& mode) {
  // A one-shot observer that stops the run when the loop is about to wait; it is added
  // last at the highest order, so the other "before waiting" observers run first.
  auto& loop = rt_.mainRunLoop();
  auto stopper = pf::make<pf::RunLoopObserver>(
      pf::RunLoopBeforeWaiting, false, 0x7FFFFFFF,
      [&loop](pf::RunLoopObserver&, pf::RunLoopActivity) { loop.stop(); });
  loop.addObserver(stopper, {mode});
  (void)loop.runOnce(mode, pf::RunLoop::Forever, false);
  stopper->invalidate();
  loop.removeObserver(stopper);
}

}  // namespace pf::test
