#pragma once

#include <cstddef>
#include <functional>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/RunLoopObserver.h"

// Runs idle work each time the main run loop is about to wait in its default mode: the
// engine's idle turn first, then the queued idle tasks (priority tasks first) until
// input is pending. A pass also ends when its time slice is spent, so a task that keeps
// asking for more never holds the main thread: the loop then turns once (timers,
// sources, other observers) and the next pass goes on where this one stopped.
class IdleHandler : public pf::Object {
 public:
  // A pass ends after this much clock time...
  static constexpr double kIdleSliceSeconds = 0.05;
  // ...or after this many task slices, whichever comes first.
  static constexpr std::size_t kMaxTaskRunsPerPass = 1000;

  // Observes the main run loop in the common modes.
  IdleHandler();
  // Stops observing.
  ~IdleHandler() override;

  pf::Ref<pf::RunLoopObserver> createRunLoopObserver();
  // One idle pass.
  void doIdleProcessing();

  // The engine's idle turn (its idle extension's first method), bound where the engine is
  // loaded; none by default. Returns the previous one.
  static std::function<void()> SetEngineIdleTurn(std::function<void()> turn);

 private:
  pf::Ref<pf::RunLoopObserver> _runLoopObserverRef;
};
