#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/RunLoopObserver.h"
#include "pf/Timer.h"

namespace pf {

class Runtime;

// Results of one run, with the platform's values.
enum class RunResult : int {
  Finished = 1,       // nothing in the mode could ever arrive
  Stopped = 2,        // stop() was called
  TimedOut = 3,       // the time-out passed (at once for a zero time-out)
  HandledSource = 4,  // a source was handled and the caller asked to return after one
};

// The main thread's run loop. A run in a mode:
//   1. observers "before timers"; due timers of the mode, by due time then creation order;
//   2. observers "before sources"; performers of the mode (by order, then first in first
//      out), main-queue blocks queued before this step (common modes only), ready
//      descriptors, and due input moved into the event queue;
//   3. the mode's "as soon as possible" notifications post;
//   4. a handled source ends the run when asked (timers alone don't count);
//   5. a zero time-out ends the run, without "before waiting" observers;
//   6. else observers "before waiting" and "when idle" notifications; then it waits for a
//      timer, input, a descriptor, a wake-up or the deadline, calls "after waiting"
//      observers and repeats.
// Observers "entry" and "exit" wrap each run. Runs nest (modal passes, pumps); the current
// mode is the innermost run's.
//
// A run finishes (result Finished) when nothing in its mode could ever arrive: no timer,
// scripted input, performer, main-queue block or descriptor, and no background work in
// flight. So a thread outside the global queue that will post to the main thread holds a
// Runtime::WorkToken until it has.
//
// Under a virtual clock the wait jumps the clock to the next timer or scripted event, so
// tests run instantly; while background work is in flight it waits for real, under a
// guard that reports a stall.
class RunLoop {
 public:
  static const std::string Default;
  static const std::string ModalPanel;
  static const std::string EventTracking;
  // Not a mode but the set of common modes (default, modal panel, event tracking).
  static const std::string Common;
  static constexpr double Forever = std::numeric_limits<double>::infinity();

  explicit RunLoop(Runtime& rt);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The current runtime's main run loop.
  static RunLoop& main();

  // The mode of the innermost run; empty when the loop is not running.
  const std::string& currentMode() const;
  int depth() const { return static_cast<int>(runs_.size()); }
  void addCommonMode(const std::string& mode);
  // True when an item added for modes runs in mode (Common stands for every common mode).
  bool inModes(const std::vector<std::string>& modes, const std::string& mode) const;

  void addObserver(const Ref<RunLoopObserver>& o, std::vector<std::string> modes);
  void removeObserver(const Ref<RunLoopObserver>& o);
  void addTimer(const Ref<Timer>& t, std::vector<std::string> modes);

  // Runs fn in a later pass in one of modes (lower order first, then in the order added).
  void perform(std::function<void()> fn, long order = 0, std::vector<std::string> modes = {Common});

  // A descriptor the loop watches (poll events POLLIN/POLLOUT); the callback gets the
  // returned events. Returns an id for removeDescriptor.
  int addDescriptor(int fd, short events, std::function<void(short revents)> callback,
                    std::vector<std::string> modes = {Common});
  void removeDescriptor(int id);

  [[nodiscard]] RunResult runOnce(const std::string& mode, double timeoutSeconds,
                                  bool returnAfterSourceHandled);
  // Runs the default mode until stop() or until nothing can arrive.
  void run();
  // Ends the innermost run (result Stopped).
  void stop();
  // Wakes a waiting run. Any thread.
  void wake();

  // Pumping (waits inside an operation): serves timers, performers, the main queue and
  // descriptors of mode without "before waiting" observers, so idle work never nests.
  // Blocks while nothing is due, never spinning.
  void waitForWork(const std::string& mode, double maxSeconds = Forever);

  // For tests and diagnostics.
  std::size_t timerCount(const std::string& mode) const;
  std::size_t performerCount() const { return performers_.size(); }
  std::optional<double> nextTimerTime(const std::string& mode) const;

  // Drops timers, performers, observers and descriptors (runtime teardown).
  void clear();

 private:
  struct TimerEntry {
    Ref<Timer> timer;
    std::vector<std::string> modes;
  };
  struct ObserverEntry {
    Ref<RunLoopObserver> observer;
    std::vector<std::string> modes;
    std::uint64_t seq;
  };
  struct Performer {
    std::function<void()> fn;
    long order;
    std::uint64_t seq;
    std::vector<std::string> modes;
  };
  struct Descriptor {
    int id;
    int fd;
    short events;
    std::function<void(short)> callback;
    std::vector<std::string> modes;
  };
  struct Run {
    std::string mode;
    bool stopped = false;
  };

  void notifyObservers(RunLoopActivity activity, const std::string& mode);
  void fireDueTimers(const std::string& mode);
  bool handleSources(const std::string& mode);
  bool runPerformers(const std::string& mode);
  bool pollDescriptors(const std::string& mode, int timeoutMs);
  void pruneTimers();
  // Waits for activity in mode until the monotonic deadline; false when nothing can arrive.
  bool wait(const std::string& mode, double deadline);
  bool somethingCanArrive(const std::string& mode) const;
  void drainWakeup();

  Runtime& rt_;
  std::vector<std::string> commonModes_;
  std::vector<TimerEntry> timers_;
  std::vector<ObserverEntry> observers_;
  std::vector<Performer> performers_;
  std::vector<Descriptor> descriptors_;
  std::vector<Run> runs_;
  std::uint64_t seq_ = 0;
  int nextDescriptorId_ = 1;
  int wakeFd_ = -1;
};

}  // namespace pf
