#pragma once

#include <functional>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/Value.h"
#include "pf/Weak.h"

namespace pf {

// A one-shot or repeating timer on the run loop's clock. Its action is a function or a
// (weakly held) target and selector; a timer whose target is gone invalidates itself.
// A repeating timer fires again at its last due time plus the interval, skipping dates
// already past. A run of the loop nested inside a timer's action never fires that timer.
class Timer : public Object {
 public:
  using Action = std::function<void(Timer&)>;

  // A timer not yet on any run loop; RunLoop::addTimer schedules it.
  static Ref<Timer> make(double interval, bool repeats, Action action);
  static Ref<Timer> make(double interval, Object* target, const Selector& selector, Value userInfo,
                         bool repeats);
  // A timer on the current run loop in the default mode only, so it waits while a menu is
  // tracked or a modal panel runs.
  static Ref<Timer> scheduled(double interval, bool repeats, Action action);
  static Ref<Timer> scheduled(double interval, Object* target, const Selector& selector,
                              Value userInfo, bool repeats);

  // Runs the action now; a one-shot timer is invalidated by it, a repeating one keeps its
  // schedule.
  void fire();
  void invalidate();
  bool isValid() const { return valid_; }

  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  const Value& userInfo() const { return userInfo_; }
  // Monotonic due time on the runtime's clock.
  double fireTime() const { return fireTime_; }

  Timer(double interval, bool repeats, Action action, Weak<Object> target, Selector selector,
        Value userInfo, bool hasTarget);

 private:
  friend class RunLoop;
  // Called by the run loop when due: reschedules or invalidates, then runs the action.
  void fireScheduled(double now);
  void runAction();

  double interval_;
  bool repeats_;
  Action action_;
  Weak<Object> target_;
  Selector selector_;
  Value userInfo_;
  bool hasTarget_;
  bool valid_ = true;
  bool scheduled_ = false;
  // While its action runs from the loop, so that a nested run does not fire it again.
  bool firing_ = false;
  double fireTime_ = 0;
  unsigned long long seq_ = 0;
};

}  // namespace pf
