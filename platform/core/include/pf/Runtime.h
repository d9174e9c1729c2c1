#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

namespace pf {

class Clock;
class RunLoop;
class EventSource;
class NotificationCenter;
class NotificationQueue;
class UserAgent;
class Workspace;
namespace dispatch {
class MainQueue;
class GlobalQueue;
}  // namespace dispatch

// The one context of a program or a test: clock, main run loop, queues, notification
// centre and queue, input, the user agent, the workspace, and per-runtime singletons.
// main() and each test make one; static accessors (RunLoop::main(),
// NotificationCenter::defaultCenter(), ...) reach the innermost live one. The thread that
// makes a runtime is its main thread.
class Runtime {
 public:
  Runtime();
  // With a clock of the caller's choice (tests pass a virtual one).
  explicit Runtime(std::unique_ptr<Clock> clock);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The innermost live runtime. Code that runs with none gets a process-wide one, made
  // on first use on the calling thread and never destroyed.
  static Runtime& current();
  static Runtime* currentOrNull();

  Clock& clock() { return *clock_; }
  RunLoop& mainRunLoop() { return *runLoop_; }
  dispatch::MainQueue& mainQueue() { return *mainQueue_; }
  dispatch::GlobalQueue& globalQueue() { return *globalQueue_; }
  NotificationCenter& notificationCenter() { return *center_; }
  NotificationQueue& notificationQueue() { return *notificationQueue_; }
  EventSource& eventSource() { return *events_; }

  // The agent that answers alerts, panels and modal sessions. Installing one does not
  // take ownership; null restores the default (the headless default-answer agent).
  UserAgent& userAgent();
  UserAgent* setUserAgent(UserAgent* agent);
  // The workspace that opens URLs and files; same rules.
  Workspace& workspace();
  Workspace* setWorkspace(Workspace* workspace);

  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Background work in flight (queued or running global-queue blocks, and other waits
  // for another thread or process that hold a WorkToken). A virtual clock never jumps
  // while there is some.
  void beginWork() { work_.fetch_add(1, std::memory_order_acq_rel); }
  void endWork();
  long workInFlight() const { return work_.load(std::memory_order_acquire); }
  class WorkToken {
   public:
    explicit WorkToken(Runtime& rt) : rt_(&rt) { rt.beginWork(); }
    ~WorkToken() {
      if (rt_) rt_->endWork();
    }
    WorkToken(WorkToken&& o) noexcept : rt_(std::exchange(o.rt_, nullptr)) {}
    WorkToken(const WorkToken&) = delete;
    WorkToken& operator=(const WorkToken&) = delete;

   private:
    Runtime* rt_;
  };

  // A broken rule of the platform (a main-thread call from another thread, a stalled run
  // loop, an exception escaping a block). Tests install a handler that fails the test;
  // the default writes to the log.
  void reportFault(const std::string& message);
  std::function<void(const std::string&)> setFaultHandler(
      std::function<void(const std::string&)> handler);
  // One line of the program's log; the default sink is standard error.
  void log(std::string_view line);
  std::function<void(std::string_view)> setLogSink(std::function<void(std::string_view)> sink);

  // Per-runtime singletons, destroyed with the runtime in the reverse order of their
  // making. obtain<T>() makes one with make() on first use.
  template <class T>
  T* find() {
    std::lock_guard g(attachLock_);
    for (auto& a : attachments_)
      if (a.type == std::type_index(typeid(T))) return static_cast<T*>(a.ptr.get());
    return nullptr;
  }
  template <class T, class Make>
  T& obtain(Make&& make) {
    if (T* t = find<T>()) return *t;
    std::shared_ptr<T> made = make();
    std::lock_guard g(attachLock_);
    attachments_.push_back({std::type_index(typeid(T)), made});
    return *made;
  }
  template <class T>
  void detach() {
    std::shared_ptr<void> keep;
    {
      std::lock_guard g(attachLock_);
      for (auto it = attachments_.begin(); it != attachments_.end(); ++it)
        if (it->type == std::type_index(typeid(T))) {
          keep = std::move(it->ptr);
          attachments_.erase(it);
          break;
        }
    }
  }

 private:
  struct Attachment {
    std::type_index type;
    std::shared_ptr<void> ptr;
  };

  std::thread::id mainThread_;
  Runtime* previous_ = nullptr;
  std::atomic<long> work_{0};
  std::mutex logLock_;
  std::function<void(const std::string&)> faultHandler_;
  std::function<void(std::string_view)> logSink_;
  std::mutex attachLock_;
  std::vector<Attachment> attachments_;

  std::unique_ptr<Clock> clock_;
  std::unique_ptr<RunLoop> runLoop_;
  std::unique_ptr<EventSource> events_;
  std::unique_ptr<dispatch::MainQueue> mainQueue_;
  std::unique_ptr<NotificationCenter> center_;
  std::unique_ptr<NotificationQueue> notificationQueue_;
  std::unique_ptr<UserAgent> defaultAgent_;
  UserAgent* agent_ = nullptr;
  std::unique_ptr<Workspace> defaultWorkspace_;
  Workspace* workspace_ = nullptr;
  std::unique_ptr<dispatch::GlobalQueue> globalQueue_;
};

}  // namespace pf
