/*
 * Owns one runtime's clock, run loop, event source, queues and notification centre, and hands out
 * replaceable services. Runtimes form a chain through previous_ with the newest at gCurrent; a
 * separate fallback serves callers when the chain is empty. A service is looked up along the
 * chain, then on the fallback, and last comes a built-in default. The lookup takes gCurrentLock
 * before serviceLock_, so no code may take them in the opposite order.
 */
#include "pf/Runtime.h"

#include <cstdio>
#include <string>

#include "pf/AppPreferences.h"
#include "pf/Clock.h"
#include "pf/DefaultAnswerAgent.h"
#include "pf/EventSource.h"
#include "pf/FileOps.h"
#include "pf/GlobalQueue.h"
#include "pf/MainQueue.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationQueue.h"
#include "pf/RunLoop.h"
#include "pf/SecretServiceKeychain.h"
#include "pf/SystemClock.h"
#include "pf/SystemLauncher.h"
#include "pf/XdgWorkspace.h"

namespace pf {

namespace {

std::mutex gCurrentLock;
Runtime* gCurrent = nullptr;
Runtime* gFallback = nullptr;

}  // namespace

Runtime::Runtime() : Runtime(std::make_unique<SystemClock>()) {}

// Binds the runtime to the constructing thread as its main thread. It registers in gCurrent last,
// so other threads find it only once its parts exist.
Runtime::Runtime(std::unique_ptr<Clock> clock)
    : mainThread_(std::this_thread::get_id()), clock_(std::move(clock)) {
  runLoop_ = std::make_unique<RunLoop>(*this);
  events_ = std::make_unique<EventSource>(*this);
  mainQueue_ = std::make_unique<dispatch::MainQueue>(*this);
  center_ = std::make_unique<NotificationCenter>();
  notificationQueue_ = std::make_unique<NotificationQueue>(*this);
  globalQueue_ = std::make_unique<dispatch::GlobalQueue>(*this);
  std::lock_guard g(gCurrentLock);
  previous_ = gCurrent;
  gCurrent = this;
}

Runtime::~Runtime() {
  // Refuse new work and let running blocks finish (serving their main-queue calls).
  globalQueue_->shutdown();
  mainQueue_->close();
  runLoop_->clear();
  notificationQueue_->clear();
  // Per-runtime singletons go last made, first destroyed, while the loop and centre exist.
  for (;;) {
    std::shared_ptr<void> victim;
    {
      std::lock_guard g(attachLock_);
      if (attachments_.empty()) break;
      // Taken out under the lock but destroyed after it is released, so a destructor may use the
      // attachments itself. Anything it attaches is picked up by a later round.
      victim = std::move(attachments_.back().ptr);
      attachments_.pop_back();
    }
    victim.reset();
  }
  // Cleared again because the destructors above may have scheduled something on the loop.
  runLoop_->clear();
  {
    std::lock_guard g(gCurrentLock);
    if (gCurrent == this) {
      gCurrent = previous_;
    } else {
      // Destroyed out of order: unlink from the chain.
      for (Runtime* r = gCurrent; r; r = r->previous_)
        if (r->previous_ == this) {
          r->previous_ = previous_;
          break;
        }
    }
  }
  globalQueue_.reset();
}

Runtime& Runtime::current() {
  {
    std::lock_guard g(gCurrentLock);
    if (gCurrent) return *gCurrent;
    if (gFallback) return *gFallback;
  }
  // Made outside the lock: its constructor registers itself.
  auto* made = new Runtime();
  std::lock_guard g(gCurrentLock);
  // The constructor put the new runtime on the chain. It is taken off again so that it answers
  // only while gCurrent is null.
  if (gCurrent == made) {
    gCurrent = made->previous_;
    made->previous_ = nullptr;
  }
  if (!gFallback) gFallback = made;
  return gCurrent ? *gCurrent : *gFallback;
}

Runtime* Runtime::currentOrNull() {
  std::lock_guard g(gCurrentLock);
  return gCurrent ? gCurrent : gFallback;
}

// The nearest runtime wins, so a service installed on an older one also serves newer ones until
// they install their own.
std::shared_ptr<void> Runtime::installedService(std::type_index type) {
  auto installedOn = [&](Runtime& rt) -> std::shared_ptr<void> {
    std::lock_guard g(rt.serviceLock_);
    for (auto& s : rt.services_)
      if (s.type == type) return s.ptr;
    return nullptr;
  };
  // Under the chain's lock, so that no runtime on it goes away during the walk.
  std::lock_guard g(gCurrentLock);
  for (Runtime* r = this; r; r = r->previous_)
    if (auto s = installedOn(*r)) return s;
  // The fallback is not on the chain and is asked separately, unless the walk began with it.
  if (gFallback && gFallback != this) return installedOn(*gFallback);
  return nullptr;
}

// Keeps at most one entry for a type, and a null s removes it. Returning the old service lets the
// caller restore it, and keeps it from being destroyed under the lock.
std::shared_ptr<void> Runtime::exchangeService(std::type_index type, std::shared_ptr<void> s) {
  std::lock_guard g(serviceLock_);
  for (auto it = services_.begin(); it != services_.end(); ++it)
    if (it->type == type) {
      std::shared_ptr<void> previous = std::move(it->ptr);
      if (s)
        it->ptr = std::move(s);
      else
        services_.erase(it);
      return previous;
    }
  if (s) services_.push_back({type, std::move(s)});
  return nullptr;
}

// The reference does not keep an installed agent alive, so it must stay installed while in use.
// The default is made once for each runtime.
UserAgent& Runtime::userAgent() {
  if (auto agent = service<UserAgent>()) return *agent;
  std::lock_guard g(serviceLock_);
  if (!defaultAgent_) defaultAgent_ = std::make_unique<DefaultAnswerAgent>(*this);
  return *defaultAgent_;
}

Workspace& Runtime::workspace() {
  if (auto workspace = service<Workspace>()) return *workspace;
  std::lock_guard g(serviceLock_);
  if (!defaultWorkspace_) defaultWorkspace_ = std::make_unique<XdgWorkspace>();
  return *defaultWorkspace_;
}

FileOps& Runtime::fileOps() {
  if (auto ops = service<FileOps>()) return *ops;
  // One instance shared by all runtimes, unlike the default agent and workspace.
  static FileOps real;
  return real;
}

ApplicationLauncher& Runtime::applicationLauncher() {
  if (auto launcher = service<ApplicationLauncher>()) return *launcher;
  static SystemLauncher system;
  return system;
}

std::shared_ptr<Keychain> Runtime::keychain() {
  if (auto keychain = service<Keychain>()) return keychain;
  static const auto secretService = std::make_shared<SecretServiceKeychain>();
  return secretService;
}

std::shared_ptr<AppPreferences> Runtime::appPreferences() {
  if (auto preferences = service<AppPreferences>()) return preferences;
  // Made on first use, so that it takes the folder the environment names then.
  static const auto preferences = std::make_shared<AppPreferences>();
  return preferences;
}

void Runtime::endWork() {
  // Counted down before the wake, or a woken wait could still see this work in flight and go on
  // waiting.
  work_.fetch_sub(1, std::memory_order_acq_rel);
  // A virtual-clock wait may now be free to jump.
  runLoop_->wake();
}

// The handler is copied and called without logLock_, so it may log or replace handlers without
// deadlock.
void Runtime::reportFault(const std::string& message) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard g(logLock_);
    handler = faultHandler_;
  }
  if (handler) {
    handler(message);
  } else {
    log("pf fault: " + message);
  }
}

std::function<void(const std::string&)> Runtime::setFaultHandler(
    std::function<void(const std::string&)> handler) {
  std::lock_guard g(logLock_);
  return std::exchange(faultHandler_, std::move(handler));
}

void Runtime::log(std::string_view line) {
  std::function<void(std::string_view)> sink;
  {
    std::lock_guard g(logLock_);
    sink = logSink_;
  }
  if (sink) {
    sink(line);
    return;
  }
  // Printed by length, since a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::function<void(std::string_view)> Runtime::setLogSink(
    std::function<void(std::string_view)> sink) {
  std::lock_guard g(logLock_);
  return std::exchange(logSink_, std::move(sink));
}

}  // namespace pf
