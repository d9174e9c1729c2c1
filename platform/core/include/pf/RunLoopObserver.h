#pragma once

#include <functional>

#include "pf/Object.h"

namespace pf {

// Run-loop activities, with the platform's values.
enum RunLoopActivity : unsigned {
  RunLoopEntry = 1,
  RunLoopBeforeTimers = 2,
  RunLoopBeforeSources = 4,
  RunLoopBeforeWaiting = 32,
  RunLoopAfterWaiting = 64,
  RunLoopExit = 128,
  RunLoopAllActivities = 0x0FFFFFFF,
};

// Called by the run loop at the activities it asks for, lower order first (then in the
// order of adding). A nested run never calls an observer that is already running.
class RunLoopObserver : public Object {
 public:
  using Handler = std::function<void(RunLoopObserver&, RunLoopActivity)>;

  RunLoopObserver(unsigned activities, bool repeats, long order, Handler handler)
      : activities_(activities), repeats_(repeats), order_(order), handler_(std::move(handler)) {}

  unsigned activities() const { return activities_; }
  bool repeats() const { return repeats_; }
  long order() const { return order_; }
  bool isValid() const { return valid_; }
  // Stops further calls and takes the observer off every run loop.
  void invalidate() { valid_ = false; }

 private:
  friend class RunLoop;
  unsigned activities_;
  bool repeats_;
  long order_;
  Handler handler_;
  bool valid_ = true;
  bool firing_ = false;
};

}  // namespace pf
