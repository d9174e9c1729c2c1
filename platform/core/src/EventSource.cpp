/*
 * Holds events from posting to handling. A posted event waits in scheduled_ until moveDue() shifts
 * it to queue_, where peek() and take() find it by mask; postQueued() enters the queue directly.
 * The lock covers these lists, but monitors and the dispatcher run outside it, so they may post or
 * take events themselves.
 */
#include "pf/EventSource.h"

#include <algorithm>

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf {

EventSource::EventSource(Runtime& rt) : rt_(rt) {}

void EventSource::post(Event e, double delay) {
  // A negative delay counts as none. Even then the event is not visible to take() until moveDue()
  // has run.
  double due = rt_.clock().monotonic() + (delay > 0 ? delay : 0);
  {
    std::lock_guard g(lock_);
    scheduled_.push_back({due, seq_++, std::move(e)});
  }
  // Woken after the lock is released, so the loop does not run straight into it.
  rt_.mainRunLoop().wake();
}

void EventSource::postQueued(Event e, bool atStart) {
  {
    std::lock_guard g(lock_);
    if (e.timestamp == 0) e.timestamp = rt_.clock().monotonic();
    if (atStart) {
      queue_.push_front(std::move(e));
    } else {
      queue_.push_back(std::move(e));
    }
    // The event bypassed scheduled_, so this flag is how moveDue() learns of it.
    arrived_ = true;
  }
  rt_.mainRunLoop().wake();
}

bool EventSource::moveDue() {
  double now = rt_.clock().monotonic();
  bool moved = false;
  bool input = false;
  {
    std::lock_guard g(lock_);
    // The posting number settles equal due times, so events due together keep the order in which
    // they were posted.
    std::stable_sort(scheduled_.begin(), scheduled_.end(),
                     [](const Scheduled& a, const Scheduled& b) {
                       return a.due != b.due ? a.due < b.due : a.seq < b.seq;
                     });
    auto it = scheduled_.begin();
    for (; it != scheduled_.end() && it->due <= now; ++it) {
      // A timestamp of 0 counts as unset and becomes the moment of delivery.
      if (it->event.timestamp == 0) it->event.timestamp = now;
      input = input || it->event.isUserInput();
      queue_.push_back(std::move(it->event));
      moved = true;
    }
    // The events before `it` have been moved from; sorting put them at the front, so one erase
    // drops them.
    scheduled_.erase(scheduled_.begin(), it);
    moved = moved || std::exchange(arrived_, false);
  }
  if (input) rt_.clock().noteUserInput();
  return moved;
}

std::optional<double> EventSource::nextDueTime() const {
  std::lock_guard g(lock_);
  std::optional<double> next;
  for (auto& s : scheduled_)
    if (!next || s.due < *next) next = s.due;
  return next;
}

bool EventSource::hasPending(std::uint64_t mask) const {
  return peek(mask).has_value();
}

std::optional<Event> EventSource::peek(std::uint64_t mask) const {
  std::lock_guard g(lock_);
  for (auto& e : queue_)
    if (e.mask() & mask) return e;
  return std::nullopt;
}

// Takes the earliest match; events outside the mask keep their places.
std::optional<Event> EventSource::take(std::uint64_t mask) {
  std::lock_guard g(lock_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it)
    if (it->mask() & mask) {
      Event e = std::move(*it);
      queue_.erase(it);
      return e;
    }
  return std::nullopt;
}

void EventSource::discard(std::uint64_t mask) {
  std::lock_guard g(lock_);
  std::erase_if(queue_, [&](const Event& e) { return (e.mask() & mask) != 0; });
}

std::size_t EventSource::queuedCount() const {
  std::lock_guard g(lock_);
  return queue_.size();
}

void EventSource::setDispatcher(std::function<void(const Event&)> dispatcher) {
  dispatcher_ = std::move(dispatcher);
}

void EventSource::dispatch(const Event& e) {
  auto passed = applyLocalMonitors(e);
  if (!passed) return;
  // Copied so that a dispatcher that calls setDispatcher() does not destroy itself while running.
  auto dispatcher = dispatcher_;
  if (dispatcher) dispatcher(*passed);
}

std::size_t EventSource::dispatchQueued(std::uint64_t mask) {
  std::size_t n = 0;
  // Events that handlers queue meanwhile are taken as well if they match the mask. The count
  // includes events that a monitor swallowed.
  while (auto e = take(mask)) {
    dispatch(*e);
    ++n;
  }
  return n;
}

Ref<EventMonitor> EventSource::addLocalMonitor(std::uint64_t mask, EventMonitor::Handler h) {
  auto m = make<EventMonitor>(mask, std::move(h));
  monitors_.push_back(m);
  return m;
}

void EventSource::removeMonitor(const Ref<EventMonitor>& m) {
  std::erase_if(monitors_, [&](const Ref<EventMonitor>& x) { return x == m; });
}

std::optional<Event> EventSource::applyLocalMonitors(Event e) {
  // A snapshot: a monitor may add or remove monitors.
  auto monitors = monitors_;
  for (auto& m : monitors) {
    // Tested against the event as earlier monitors left it, since each one may hand on a changed
    // event.
    if (!(m->mask() & e.mask())) continue;
    // A monitor removed by an earlier one is skipped for this same event, while a newly added one
    // starts with the next event.
    if (std::find(monitors_.begin(), monitors_.end(), m) == monitors_.end()) continue;
    auto out = m->handler_(e);
    if (!out) return std::nullopt;
    e = std::move(*out);
  }
  return e;
}

}  // namespace pf
