#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace pf {

class AppPreferences;
class ApplicationLauncher;
class Clock;
class FileOps;
class Keychain;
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
// centre and queue, input, the platform services (user agent, workspace, file system,
// launcher, keychain, preferences), and per-runtime singletons.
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

  // The platform services; tests swap them here and nowhere else (pf::test::ScopedService).
  // Each answers the one installed on this runtime, else one installed on the runtime that
  // was current when this one was made (and so on outward, then the process-wide runtime),
  // else the system's own, named after each:
  UserAgent& userAgent();                            // DefaultAnswerAgent, one per runtime
  Workspace& workspace();                            // XdgWorkspace, one per runtime
  FileOps& fileOps();                                // the real file system
  ApplicationLauncher& applicationLauncher();        // SystemLauncher
  std::shared_ptr<Keychain> keychain();              // SecretServiceKeychain, one per process
  std::shared_ptr<AppPreferences> appPreferences();  // default folder, one per process
  // Any service type, the named ones above included (e.g. pf_ui's RenderHook, which has
  // no default): the installed one, or null.
  template <class S>
  std::shared_ptr<S> service() {
    return std::static_pointer_cast<S>(installedService(typeid(S)));
  }
  // Installs `s` as this runtime's S (null removes it) and answers the one it replaces
  // here. An object the caller owns goes in as non-owning (pf::test::ScopedService does
  // this) and must outlive its installation. S is always named, never deduced: a
  // subclass installed under its own type would serve nobody.
  template <class S>
  std::shared_ptr<S> setService(std::type_identity_t<std::shared_ptr<S>> s) {
    return std::static_pointer_cast<S>(exchangeService(typeid(S), std::move(s)));
  }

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

  std::shared_ptr<void> installedService(std::type_index type);
  std::shared_ptr<void> exchangeService(std::type_index type, std::shared_ptr<void> s);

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
  std::mutex serviceLock_;
  std::vector<Attachment> services_;
  std::unique_ptr<UserAgent> defaultAgent_;
  std::unique_ptr<Workspace> defaultWorkspace_;
  std::unique_ptr<dispatch::GlobalQueue> globalQueue_;
};

}  // namespace pf
