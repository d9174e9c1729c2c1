/*
 * Hooks idle work to the main run loop. An observer fires before the loop waits and starts a pass,
 * which calls the engine's turn, reactivates the parked tasks and then runs slices until none is
 * left, input turns up or the budget is spent.
 */
#include "app/core/Idle/IdleHandler.h"

#include <utility>

#include "app/core/Idle/CIdleTaskManager.h"
#include "pf/Clock.h"
#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace {

std::function<void()>& engineIdleTurn() {
  // Allocated once and never freed, so it can still be used while the process shuts down.
  static auto* turn = new std::function<void()>;
  return *turn;
}

}  // namespace

std::function<void()> IdleHandler::SetEngineIdleTurn(std::function<void()> turn) {
  return std::exchange(engineIdleTurn(), std::move(turn));
}

IdleHandler::IdleHandler() {
  _runLoopObserverRef = createRunLoopObserver();
  pf::RunLoop::main().addObserver(_runLoopObserverRef, {pf::RunLoop::Common});
}

IdleHandler::~IdleHandler() {
  if (!_runLoopObserverRef) return;
  _runLoopObserverRef->invalidate();
  // The runtime may already be gone when the handler dies; there is then no loop to leave.
  if (auto* rt = pf::Runtime::currentOrNull())
    rt->mainRunLoop().removeObserver(_runLoopObserverRef);
}

pf::Ref<pf::RunLoopObserver> IdleHandler::createRunLoopObserver() {
  // A weak reference, so that the observer, which the handler owns, does not keep the handler
  // alive in a cycle.
  pf::Weak<IdleHandler> self(this);
  return pf::make<pf::RunLoopObserver>(pf::RunLoopBeforeWaiting, true, 0,
                                       [self](pf::RunLoopObserver&, pf::RunLoopActivity activity) {
                                         if (activity != pf::RunLoopBeforeWaiting) return;
                                         if (auto handler = self.lock())
                                           handler->doIdleProcessing();
                                       });
}

void IdleHandler::doIdleProcessing() {
  auto& rt = pf::Runtime::current();
  auto& loop = rt.mainRunLoop();
  // Menu tracking, modal panels and private waits get no idle work.
  if (loop.currentMode() != pf::RunLoop::Default) return;

  // Called through a copy, so a turn that replaces itself with SetEngineIdleTurn does not destroy
  // the function being run.
  if (auto turn = engineIdleTurn()) turn();
  gIdleTasks.ResetIdleTasks();

  auto& clock = rt.clock();
  // Taken after the engine's turn, whose time therefore does not count against the slice.
  const double start = clock.monotonic();
  std::size_t runs = 0;
  while (gIdleTasks.DoIdleTasks()) {
    // Input has precedence: look once, without waiting, after every slice.
    if (loop.runOnce(pf::RunLoop::Default, 0, true) != pf::RunResult::TimedOut) return;
    if (rt.eventSource().hasPending()) return;
    // Checked between slices, never within one: with slices of 20 ms the pass ends after the
    // third, at 60 ms.
    if (++runs >= kMaxTaskRunsPerPass || clock.monotonic() - start >= kIdleSliceSeconds) {
      // Work is left: come back after one turn of the loop instead of sleeping.
      loop.perform([] {}, 0, {pf::RunLoop::Default});
      return;
    }
  }
}
