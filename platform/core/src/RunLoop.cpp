/*
 * Serves timers, observers, queued functions, descriptors, the main queue and scripted events, one
 * named mode at a time. runOnce pushes an entry on runs_, then repeats a pass: fire timers, handle
 * sources, post queued notifications, and wait until something may be ready. Callbacks may run the
 * loop again or add and remove entries, so the firing code works on copies and checks each entry
 * again before calling it. With a virtual clock the wait moves time to the next due point instead
 * of sleeping, unless background work is in flight.
 */
#include "pf/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <exception>

#include "pf/Clock.h"
#include "pf/EventSource.h"
#include "pf/MainQueue.h"
#include "pf/NotificationQueue.h"
#include "pf/Runtime.h"

namespace pf {

const std::string RunLoop::Default = "Default";
const std::string RunLoop::ModalPanel = "ModalPanel";
const std::string RunLoop::EventTracking = "EventTracking";
const std::string RunLoop::Common = "Common";

namespace {

// How long a virtual-clock wait may see background work in flight without anything
// arriving before it reports a stall.
constexpr double kStallSeconds = 30.0;

double realSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Turns an exception from a callback into a fault report. If it unwound through the loop, firing_
// flags would stay set and runs_ would keep a dead entry.
template <class F>
void guarded(Runtime& rt, const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    rt.reportFault(std::string("exception escaped ") + what + ": " + e.what());
  } catch (...) {
    rt.reportFault(std::string("exception escaped ") + what);
  }
}

}  // namespace

RunLoop::RunLoop(Runtime& rt)
    : rt_(rt),
      commonModes_{Default, ModalPanel, EventTracking},
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RunLoop::~RunLoop() {
  clear();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

RunLoop& RunLoop::main() {
  return Runtime::current().mainRunLoop();
}

// Empty when no run is active. The reference leads into runs_, so copy it before anything that may
// start or end a run.
const std::string& RunLoop::currentMode() const {
  static const std::string none;
  return runs_.empty() ? none : runs_.back().mode;
}

void RunLoop::addCommonMode(const std::string& mode) {
  if (std::find(commonModes_.begin(), commonModes_.end(), mode) == commonModes_.end())
    commonModes_.push_back(mode);
}

// An entry under Common counts for each mode in commonModes_: {Common} matches ModalPanel from the
// start, but a new mode only after addCommonMode.
bool RunLoop::inModes(const std::vector<std::string>& modes, const std::string& mode) const {
  for (auto& m : modes) {
    if (m == mode) return true;
    if (m == Common &&
        std::find(commonModes_.begin(), commonModes_.end(), mode) != commonModes_.end())
      return true;
  }
  return false;
}

// The number from seq_ is unique to the entry. It settles ties in order and lets notifyObservers
// see whether the entry is still registered.
void RunLoop::addObserver(const Ref<RunLoopObserver>& o, std::vector<std::string> modes) {
  if (!rt_.isMainThread()) rt_.reportFault("RunLoop::addObserver off the main thread");
  if (!o) return;
  observers_.push_back({o, std::move(modes), seq_++});
}

void RunLoop::removeObserver(const Ref<RunLoopObserver>& o) {
  std::erase_if(observers_, [&](const ObserverEntry& e) { return e.observer == o; });
}

// Adding a timer again only adds its new modes to the existing entry, so it does not fire twice
// for one due time.
void RunLoop::addTimer(const Ref<Timer>& t, std::vector<std::string> modes) {
  if (!rt_.isMainThread()) rt_.reportFault("RunLoop::addTimer off the main thread");
  if (!t || !t->isValid()) return;
  for (auto& e : timers_)
    if (e.timer == t) {
      for (auto& m : modes)
        if (std::find(e.modes.begin(), e.modes.end(), m) == e.modes.end()) e.modes.push_back(m);
      return;
    }
  t->scheduled_ = true;
  timers_.push_back({t, std::move(modes)});
}

void RunLoop::perform(std::function<void()> fn, long order, std::vector<std::string> modes) {
  if (!rt_.isMainThread()) rt_.reportFault("RunLoop::perform off the main thread");
  performers_.push_back({std::move(fn), order, seq_++, std::move(modes)});
}

// The id stands for the registration, not the descriptor, so one fd can be registered several
// times with different callbacks.
int RunLoop::addDescriptor(int fd, short events, std::function<void(short)> callback,
                           std::vector<std::string> modes) {
  int id = nextDescriptorId_++;
  descriptors_.push_back({id, fd, events, std::move(callback), std::move(modes)});
  return id;
}

void RunLoop::removeDescriptor(int id) {
  std::erase_if(descriptors_, [&](const Descriptor& d) { return d.id == id; });
}

// Makes wakeFd_ readable, which ends the poll in wait. The count stays until drained, so a wake
// sent just before the poll is not lost.
void RunLoop::wake() {
  if (wakeFd_ < 0) return;
  std::uint64_t one = 1;
  ssize_t n = ::write(wakeFd_, &one, sizeof one);
  (void)n;  // a full counter still wakes the reader
}

void RunLoop::drainWakeup() {
  std::uint64_t v;
  // One read returns the whole count and resets it; the next fails because the eventfd is
  // non-blocking, and that ends the loop.
  while (::read(wakeFd_, &v, sizeof v) > 0) {
  }
}

// Marks only the innermost run, so outer runs go on. With no run active the request is not
// remembered for a later one.
void RunLoop::stop() {
  if (!runs_.empty()) runs_.back().stopped = true;
  wake();
}

// scheduled_ is reset as well as the list, because fireDueTimers may be working through a copy and
// skips timers without that flag.
void RunLoop::clear() {
  for (auto& t : timers_)
    t.timer->scheduled_ = false;
  timers_.clear();
  observers_.clear();
  performers_.clear();
  descriptors_.clear();
}

std::size_t RunLoop::timerCount(const std::string& mode) const {
  return std::count_if(timers_.begin(), timers_.end(), [&](const TimerEntry& e) {
    return e.timer->isValid() && inModes(e.modes, mode);
  });
}

std::optional<double> RunLoop::nextTimerTime(const std::string& mode) const {
  std::optional<double> next;
  for (auto& e : timers_)
    // A timer still firing is not due again until its action returns: a run nested in that
    // action waiting for it would spin.
    if (e.timer->isValid() && !e.timer->firing_ && inModes(e.modes, mode) &&
        (!next || e.timer->fireTime() < *next))
      next = e.timer->fireTime();
  return next;
}

// Calls observers by ascending order, then by registration. The list is a copy, so observers added
// by a handler are not called in this pass.
void RunLoop::notifyObservers(RunLoopActivity activity, const std::string& mode) {
  std::vector<ObserverEntry> due;
  for (auto& e : observers_)
    if (e.observer->isValid() && (e.observer->activities() & activity) && inModes(e.modes, mode))
      due.push_back(e);
  if (due.empty()) return;
  std::stable_sort(due.begin(), due.end(), [](const ObserverEntry& a, const ObserverEntry& b) {
    return a.observer->order() != b.observer->order() ? a.observer->order() < b.observer->order()
                                                      : a.seq < b.seq;
  });
  for (auto& e : due) {
    auto& o = *e.observer;
    // firing_ keeps an observer from being entered again when its handler runs the loop.
    if (!o.valid_ || o.firing_) continue;
    // Removed by an earlier observer of this activity.
    if (std::none_of(observers_.begin(), observers_.end(),
                     [&](const ObserverEntry& x) { return x.seq == e.seq; }))
      continue;
    o.firing_ = true;
    auto handler = o.handler_;
    guarded(rt_, "a run-loop observer", [&] { handler(o, activity); });
    o.firing_ = false;
    if (!o.repeats()) o.invalidate();
  }
  std::erase_if(observers_, [](const ObserverEntry& e) { return !e.observer->isValid(); });
}

void RunLoop::pruneTimers() {
  std::erase_if(timers_, [](const TimerEntry& e) {
    if (e.timer->isValid()) return false;
    e.timer->scheduled_ = false;
    return true;
  });
}

// Reads the time once and collects the due timers before firing any, so each fires at most once in
// a pass, earliest first. Timers that become due meanwhile wait for the next pass.
void RunLoop::fireDueTimers(const std::string& mode) {
  double now = rt_.clock().monotonic();
  std::vector<Ref<Timer>> due;
  for (auto& e : timers_)
    if (e.timer->isValid() && !e.timer->firing_ && inModes(e.modes, mode) &&
        e.timer->fireTime() <= now)
      due.push_back(e.timer);
  std::stable_sort(due.begin(), due.end(), [](const Ref<Timer>& a, const Ref<Timer>& b) {
    return a->fireTime() != b->fireTime() ? a->fireTime() < b->fireTime() : a->seq_ < b->seq_;
  });
  for (auto& t : due) {
    // An earlier timer's action may have invalidated or moved this one.
    // One whose action is still running (it ran the loop again) waits for it to return.
    if (!t->isValid() || t->fireTime() > now || !t->scheduled_ || t->firing_) continue;
    guarded(rt_, "a timer", [&] { t->fireScheduled(now); });
  }
  pruneTimers();
}

// Moves the due functions out of performers_ before calling any. A nested run therefore cannot
// call them again, and a function that queues itself anew waits for a later pass instead of
// looping here.
bool RunLoop::runPerformers(const std::string& mode) {
  std::uint64_t limit = seq_;
  std::vector<Performer> due;
  for (auto it = performers_.begin(); it != performers_.end();) {
    if (it->seq < limit && inModes(it->modes, mode)) {
      due.push_back(std::move(*it));
      it = performers_.erase(it);
    } else {
      ++it;
    }
  }
  if (due.empty()) return false;
  std::stable_sort(due.begin(), due.end(), [](const Performer& a, const Performer& b) {
    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
  });
  for (auto& p : due)
    guarded(rt_, "a performer", [&] { p.fn(); });
  return true;
}

bool RunLoop::pollDescriptors(const std::string& mode, int timeoutMs) {
  std::vector<pollfd> fds;
  std::vector<int> ids;
  for (auto& d : descriptors_)
    if (inModes(d.modes, mode)) {
      fds.push_back({d.fd, d.events, 0});
      ids.push_back(d.id);
    }
  if (fds.empty()) return false;
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return false;
  bool handled = false;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    auto it = std::find_if(descriptors_.begin(), descriptors_.end(),
                           [&](const Descriptor& d) { return d.id == ids[i]; });
    if (it == descriptors_.end()) continue;  // removed by an earlier callback
    // Copied because a callback may remove its own descriptor, which would destroy the function
    // while it runs.
    auto cb = it->callback;
    short rev = fds[i].revents;
    guarded(rt_, "a descriptor source", [&] { cb(rev); });
    handled = true;
  }
  return handled;
}

bool RunLoop::handleSources(const std::string& mode) {
  // Drained before the queues are looked at: a wake that comes later stays counted and ends the
  // next wait. Draining last could swallow the signal for work that had just been missed.
  drainWakeup();
  bool handled = runPerformers(mode);
  // Here and below the call stands left of ||, so each source is served even when an earlier one
  // already handled something.
  if (inModes({Common}, mode)) handled = rt_.mainQueue().drain() || handled;
  handled = pollDescriptors(mode, 0) || handled;
  handled = rt_.eventSource().moveDue() || handled;
  return handled;
}

// Descriptors are not considered here; wait checks them itself through fds.size().
bool RunLoop::somethingCanArrive(const std::string& mode) const {
  if (rt_.workInFlight() > 0) return true;
  if (nextTimerTime(mode)) return true;
  if (rt_.eventSource().nextDueTime()) return true;
  for (auto& p : performers_)
    if (inModes(p.modes, mode)) return true;
  if (inModes({Common}, mode) && !rt_.mainQueue().empty()) return true;
  return false;
}

// False means that nothing is expected to arrive, which makes runOnce finish. True only means that
// another pass is worthwhile, not that something is ready.
bool RunLoop::wait(const std::string& mode, double deadline) {
  Clock& clock = rt_.clock();
  double now = clock.monotonic();

  // Work that is ready now: never sleep past it.
  auto readyNow = [&] {
    for (auto& p : performers_)
      if (inModes(p.modes, mode)) return true;
    if (inModes({Common}, mode) && !rt_.mainQueue().empty()) return true;
    if (auto t = nextTimerTime(mode); t && *t <= now) return true;
    if (auto e = rt_.eventSource().nextDueTime(); e && *e <= now) return true;
    return rt_.notificationQueue().hasQueued(PostingStyle::ASAP, mode);
  };
  if (readyNow()) return true;

  // The earliest of deadline, timer and scripted input: with 10, 4 and 6 the wait ends at 4.
  double next = deadline;
  bool scheduled = false;  // a timer or scripted input will come
  if (auto t = nextTimerTime(mode)) next = std::min(next, *t), scheduled = true;
  if (auto e = rt_.eventSource().nextDueTime()) next = std::min(next, *e), scheduled = true;
  bool busy = rt_.workInFlight() > 0;

  // The wake-up descriptor is always first, so a size of 1 means that no registered descriptor
  // serves this mode.
  std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
  for (auto& d : descriptors_)
    if (inModes(d.modes, mode)) fds.push_back({d.fd, d.events, 0});

  if (clock.isVirtual() && !busy) {
    // Nothing runs elsewhere: look at descriptors once, then jump to the next due time.
    if (fds.size() > 1 && ::poll(fds.data(), fds.size(), 0) > 0) return true;
    if (!rt_.mainQueue().empty()) return true;
    // With no timer or input to come, virtual time does not move, not even to a finite deadline.
    if (!scheduled) return false;
    if (next > now) clock.jumpTo(next);
    return true;
  }
  if (clock.isVirtual()) {
    // Background work in flight: wait for it for real; virtual time stands still.
    double start = realSeconds();
    for (;;) {
      // Polling in slices of 100 ms lets the loop check the work count, the main queue and the
      // stall limit even if no wake comes.
      int n = ::poll(fds.data(), fds.size(), 100);
      if (n > 0 || (n < 0 && errno != EINTR)) return true;
      if (rt_.workInFlight() == 0 || !rt_.mainQueue().empty()) return true;
      if (realSeconds() - start > kStallSeconds) {
        rt_.reportFault("run loop stalled: background work in flight and nothing arrived for " +
                        std::to_string(static_cast<int>(kStallSeconds)) + " s");
        return true;
      }
    }
  }

  if (!scheduled && !busy && fds.size() == 1 && !somethingCanArrive(mode)) return false;
  int timeoutMs = -1;
  if (!std::isinf(next)) {
    // Rounded up, since rounding down would wake before the due time and spin: 12.3 ms becomes 13,
    // and 0.4 becomes 1, not 0. The clamp keeps the cast to int in range; a wait cut short merely
    // leads to another pass.
    double ms = std::ceil((next - now) * 1000.0);
    timeoutMs = ms < 0 ? 0 : ms > 2147483000.0 ? 2147483000 : static_cast<int>(ms);
  }
  ::poll(fds.data(), fds.size(), timeoutMs);
  return true;
}

// A timeout of zero or less makes one pass without waiting. The loop is left only by break, so the
// entry and exit notifications stay paired and the run is popped.
RunResult RunLoop::runOnce(const std::string& mode, double timeoutSeconds,
                           bool returnAfterSourceHandled) {
  if (!rt_.isMainThread()) rt_.reportFault("RunLoop::runOnce off the main thread");
  Clock& clock = rt_.clock();
  double deadline = timeoutSeconds <= 0 ? clock.monotonic() : clock.monotonic() + timeoutSeconds;
  runs_.push_back({mode});
  // An index rather than a reference, because a nested run pushes onto runs_ and may move its
  // elements.
  std::size_t level = runs_.size() - 1;
  auto stopped = [&] { return runs_[level].stopped; };

  notifyObservers(RunLoopEntry, mode);
  RunResult result;
  for (;;) {
    notifyObservers(RunLoopBeforeTimers, mode);
    fireDueTimers(mode);
    notifyObservers(RunLoopBeforeSources, mode);
    bool handled = handleSources(mode);
    rt_.notificationQueue().postQueued(PostingStyle::ASAP, mode);
    if (stopped()) {
      result = RunResult::Stopped;
      break;
    }
    // Tested before the timeout, so a zero-timeout call can still report that it handled a source.
    if (handled && returnAfterSourceHandled) {
      result = RunResult::HandledSource;
      break;
    }
    if (timeoutSeconds <= 0 || clock.monotonic() >= deadline) {
      result = RunResult::TimedOut;
      break;
    }
    notifyObservers(RunLoopBeforeWaiting, mode);
    rt_.notificationQueue().postQueued(PostingStyle::WhenIdle, mode);
    if (stopped()) {
      result = RunResult::Stopped;
      break;
    }
    bool canArrive = wait(mode, deadline);
    notifyObservers(RunLoopAfterWaiting, mode);
    // Tested before canArrive, so a stop is reported as Stopped even when nothing more can arrive.
    if (stopped()) {
      result = RunResult::Stopped;
      break;
    }
    if (!canArrive) {
      result = RunResult::Finished;
      break;
    }
  }
  notifyObservers(RunLoopExit, mode);
  runs_.pop_back();
  return result;
}

void RunLoop::run() {
  for (;;) {
    RunResult r = runOnce(Default, Forever, false);
    if (r == RunResult::Stopped || r == RunResult::Finished) return;
  }
}

// Only waits: no run is pushed, no observer is told, and the wake-up count is left for
// handleSources to drain.
void RunLoop::waitForWork(const std::string& mode, double maxSeconds) {
  if (!rt_.isMainThread()) rt_.reportFault("RunLoop::waitForWork off the main thread");
  double now = rt_.clock().monotonic();
  (void)wait(mode, std::isinf(maxSeconds) ? maxSeconds : now + maxSeconds);
}

}  // namespace pf
