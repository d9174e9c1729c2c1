#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "pf/Event.h"
#include "pf/EventMonitor.h"
#include "pf/Ref.h"

namespace pf {

class Runtime;

// The program's one input seam. Input (from a renderer or a test's scripted input) is
// posted with a due time on the runtime's clock; the run loop moves due events into the
// event queue, where they are "pending input" until something dispatches them. Only the
// main loop, nextEvent callers and modal passes dispatch.
class EventSource {
 public:
  explicit EventSource(Runtime& rt);
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // Schedules an event delay seconds from now. Any thread.
  void post(Event e, double delay = 0);
  // Puts an event straight into the queue, at its front or back. Any thread.
  void postQueued(Event e, bool atStart = false);

  // Run loop side: moves scheduled events that are due into the queue; true when any moved.
  bool moveDue();
  // The monotonic due time of the earliest scheduled event.
  std::optional<double> nextDueTime() const;

  // Queued events: input that is pending.
  bool hasPending(std::uint64_t mask = AnyEventMask) const;
  std::optional<Event> peek(std::uint64_t mask = AnyEventMask) const;
  std::optional<Event> take(std::uint64_t mask = AnyEventMask);
  void discard(std::uint64_t mask = AnyEventMask);
  std::size_t queuedCount() const;

  // Dispatch: local monitors first, then the application's dispatcher (installed by the
  // window layer). Without a dispatcher an event reaches nobody.
  void setDispatcher(std::function<void(const Event&)> dispatcher);
  void dispatch(const Event& e);
  // Takes and dispatches every queued event matching mask; the number dispatched.
  std::size_t dispatchQueued(std::uint64_t mask = AnyEventMask);

  [[nodiscard]] Ref<EventMonitor> addLocalMonitor(std::uint64_t mask, EventMonitor::Handler h);
  void removeMonitor(const Ref<EventMonitor>& m);
  // The event after every matching local monitor, or nothing when one swallowed it.
  std::optional<Event> applyLocalMonitors(Event e);

 private:
  struct Scheduled {
    double due;
    std::uint64_t seq;
    Event event;
  };
  Runtime& rt_;
  mutable std::mutex lock_;
  std::vector<Scheduled> scheduled_;
  std::deque<Event> queue_;
  std::uint64_t seq_ = 0;
  bool arrived_ = false;  // queued directly since the run loop last looked
  std::function<void(const Event&)> dispatcher_;
  std::vector<Ref<EventMonitor>> monitors_;
};

}  // namespace pf
