#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/Value.h"

namespace pf {

// Deferred calls on the main run loop. Targets are held weakly (a dead target's call is
// dropped) and arguments are copied.

// Calls target's action selector with arg after delay seconds, in modes (default mode
// unless given): a one-shot timer keyed by (target, selector, arg).
void performAfterDelay(Object* target, const Selector& selector, const Value& arg, double delay,
                       std::vector<std::string> modes = {});
// Cancels the pending calls of target with that selector and an equal argument.
void cancelPerforms(Object* target, const Selector& selector, const Value& arg);
// Cancels every pending call of target.
void cancelPerforms(Object* target);
// Cancels the matching pending calls, then schedules this one.
void coalescedPerform(Object* target, const Selector& selector, const Value& arg, double delay,
                      std::vector<std::string> modes = {});
// The number of pending delayed calls of target (all targets when null).
std::size_t pendingPerforms(const Object* target = nullptr);

// Runs fn on the main thread from any thread. With wait, returns after it ran (at once
// when already on the main thread); without, it runs in a later pass of the main loop in
// the common modes.
void performOnMainThread(std::function<void()> fn, bool wait);

}  // namespace pf
