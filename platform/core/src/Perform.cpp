/*
 * Schedules selector calls on the main run loop and lets them be cancelled before they fire. Each
 * call is a one-shot timer plus a registry entry kept per runtime; the entry lets cancellation and
 * counting find the timer by target, selector and argument. Targets are held weakly, so a pending
 * call doesn't keep its target alive and does nothing once the target has died.
 */
#include "pf/Perform.h"

#include <algorithm>
#include <memory>

#include "pf/MainQueue.h"
#include "pf/Ref.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/Weak.h"

namespace pf {

namespace {

// The pending delayed calls of one runtime.
struct DelayedPerforms {
  struct Entry {
    Weak<Object> target;
    Selector selector;
    Value arg;
    Ref<Timer> timer;
  };
  std::vector<Entry> entries;
};

// Scheduling goes through here with a factory for the registry; the other functions use find and
// treat a null result as nothing pending.
DelayedPerforms& registry(Runtime& rt) {
  return rt.obtain<DelayedPerforms>([] { return std::make_shared<DelayedPerforms>(); });
}

}  // namespace

void performAfterDelay(Object* target, const Selector& selector, const Value& arg, double delay,
                       std::vector<std::string> modes) {
  if (!target) return;
  Runtime& rt = Runtime::current();
  if (modes.empty()) modes.push_back(RunLoop::Default);
  Weak<Object> weakTarget(target);
  // The entry is erased before the action runs, so the action sees itself as no longer pending and
  // can schedule the same call again.
  auto timer = Timer::make(delay, false, [weakTarget, selector, arg](Timer& t) {
    auto* reg = Runtime::current().find<DelayedPerforms>();
    if (reg)
      std::erase_if(reg->entries,
                    [&](const DelayedPerforms::Entry& e) { return e.timer.get() == &t; });
    if (auto alive = weakTarget.lock()) alive->performAction(selector, arg);
  });
  registry(rt).entries.push_back({weakTarget, selector, arg, timer});
  rt.mainRunLoop().addTimer(timer, std::move(modes));
}

void cancelPerforms(Object* target, const Selector& selector, const Value& arg) {
  auto* reg = Runtime::current().find<DelayedPerforms>();
  if (!reg || !target) return;
  std::erase_if(reg->entries, [&](const DelayedPerforms::Entry& e) {
    if (!e.target.refersTo(target) || !(e.selector == selector) || !(e.arg == arg)) return false;
    // The run loop was given the timer too, so erasing the entry alone would not stop it.
    e.timer->invalidate();
    return true;
  });
}

void cancelPerforms(Object* target) {
  auto* reg = Runtime::current().find<DelayedPerforms>();
  if (!reg || !target) return;
  std::erase_if(reg->entries, [&](const DelayedPerforms::Entry& e) {
    if (!e.target.refersTo(target)) return false;
    e.timer->invalidate();
    return true;
  });
}

// Each call restarts the wait. With a delay of 2, calls at times 0 and 1 lead to one run, due at
// 3.
void coalescedPerform(Object* target, const Selector& selector, const Value& arg, double delay,
                      std::vector<std::string> modes) {
  cancelPerforms(target, selector, arg);
  performAfterDelay(target, selector, arg, delay, std::move(modes));
}

// A null target counts the pending calls of every target.
std::size_t pendingPerforms(const Object* target) {
  auto* reg = Runtime::current().find<DelayedPerforms>();
  if (!reg) return 0;
  return std::count_if(reg->entries.begin(), reg->entries.end(),
                       [&](const DelayedPerforms::Entry& e) {
                         return e.timer->isValid() && (!target || e.target.refersTo(target));
                       });
}

void performOnMainThread(std::function<void()> fn, bool wait) {
  auto& queue = Runtime::current().mainQueue();
  if (wait) {
    queue.sync(std::move(fn));
  } else {
    queue.async(std::move(fn));
  }
}

}  // namespace pf
