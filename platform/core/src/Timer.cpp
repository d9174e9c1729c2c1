/*
 * Implements timers that run either a stored action or a selector on a weakly held target. The
 * constructor fixes the first fire time from the runtime's monotonic clock, and the scheduled
 * factories also add the timer to the main run loop. Both fire and fireScheduled go through
 * runAction, but only fireScheduled moves the fire time on. A one-shot timer is invalidated after
 * it has run.
 */
#include "pf/Timer.h"

#include <atomic>
#include <cmath>

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf {

namespace {
// Gives every timer its own increasing number, even when timers are made on several threads.
std::atomic<unsigned long long> gTimerSeq{0};
// A repeating timer never fires more often than this.
constexpr double kMinInterval = 0.0001;
}  // namespace

Timer::Timer(double interval, bool repeats, Action action, Weak<Object> target, Selector selector,
             Value userInfo, bool hasTarget)
    : interval_(interval < 0 ? 0 : interval),
      repeats_(repeats),
      action_(std::move(action)),
      target_(std::move(target)),
      selector_(selector),
      userInfo_(std::move(userInfo)),
      hasTarget_(hasTarget),
      seq_(gTimerSeq.fetch_add(1)) {
  // Must come before the fire time is computed, and keeps fireScheduled from dividing by zero. A
  // one-shot timer may keep an interval of 0.
  if (repeats_ && interval_ < kMinInterval) interval_ = kMinInterval;
  fireTime_ = Runtime::current().clock().monotonic() + interval_;
}

Ref<Timer> Timer::make(double interval, bool repeats, Action action) {
  return pf::make<Timer>(interval, repeats, std::move(action), Weak<Object>(), Selector(), Value(),
                         false);
}

Ref<Timer> Timer::make(double interval, Object* target, const Selector& selector, Value userInfo,
                       bool repeats) {
  return pf::make<Timer>(interval, repeats, Action(), Weak<Object>(target), selector,
                         std::move(userInfo), true);
}

Ref<Timer> Timer::scheduled(double interval, bool repeats, Action action) {
  auto t = make(interval, repeats, std::move(action));
  RunLoop::main().addTimer(t, {RunLoop::Default});
  return t;
}

Ref<Timer> Timer::scheduled(double interval, Object* target, const Selector& selector,
                            Value userInfo, bool repeats) {
  auto t = make(interval, target, selector, std::move(userInfo), repeats);
  RunLoop::main().addTimer(t, {RunLoop::Default});
  return t;
}

// Safe to repeat, as later calls return at once. There is no way back to valid here.
void Timer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  // Drop what the action holds, so a timer and its owner never keep each other alive.
  action_ = nullptr;
  target_.reset();
}

void Timer::runAction() {
  // Holds the timer for the whole call, since the action may drop the last outside reference to
  // it.
  Ref<Timer> keep(this);
  if (hasTarget_) {
    // The lock keeps the target alive during the call. A target that is already gone ends the
    // timer, even a repeating one.
    Ref<Object> target = target_.lock();
    if (!target) {
      invalidate();
      return;
    }
    target->performAction(selector_, Value(keep));
    return;
  }
  // A copy: the action may invalidate its own timer.
  Action action = action_;
  if (action) action(*this);
}

void Timer::fire() {
  if (!valid_) return;
  runAction();
  if (!repeats_) invalidate();
}

void Timer::fireScheduled(double now) {
  // Declared before `done`, so it is destroyed after it, and the flag is cleared while the timer
  // still exists.
  Ref<Timer> keep(this);
  firing_ = true;
  struct Done {
    bool& firing;
    ~Done() { firing = false; }
  } done{firing_};
  if (repeats_) {
    double next = fireTime_ + interval_;
    // Skips missed turns but stays on the original beat. With fire time 10, interval 1 and now
    // 12.5, next is 11 and gains (floor(1.5) + 1) * 1 = 2, giving 13. A next equal to now also
    // moves on by one interval.
    if (next <= now) next += (std::floor((now - next) / interval_) + 1) * interval_;
    // Stored before the action runs, so the action already sees the next fire time.
    fireTime_ = next;
    runAction();
  } else {
    runAction();
    invalidate();
  }
}

}  // namespace pf
