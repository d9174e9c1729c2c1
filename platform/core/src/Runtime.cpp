#include "pf/Runtime.h"

#include <cstdio>
#include <string>

#include "pf/Clock.h"
#include "pf/DefaultAnswerAgent.h"
#include "pf/EventSource.h"
#include "pf/GlobalQueue.h"
#include "pf/MainQueue.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationQueue.h"
#include "pf/RunLoop.h"
#include "pf/SystemClock.h"
#include "pf/XdgWorkspace.h"

namespace pf {

namespace {

std::mutex gCurrentLock;
Runtime* gCurrent = nullptr;
Runtime* gFallback = nullptr;

}  // namespace

Runtime::Runtime() : Runtime(std::make_unique<SystemClock>()) {}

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
      victim = std::move(attachments_.back().ptr);
      attachments_.pop_back();
    }
    victim.reset();
  }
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
  if (gCurrent == made) gCurrent = made->previous_;
  if (!gFallback) gFallback = made;
  return gCurrent ? *gCurrent : *gFallback;
}

Runtime* Runtime::currentOrNull() {
  std::lock_guard g(gCurrentLock);
  return gCurrent ? gCurrent : gFallback;
}

UserAgent& Runtime::userAgent() {
  if (agent_) return *agent_;
  if (!defaultAgent_) defaultAgent_ = std::make_unique<DefaultAnswerAgent>(*this);
  return *defaultAgent_;
}

UserAgent* Runtime::setUserAgent(UserAgent* agent) {
  return std::exchange(agent_, agent);
}

Workspace& Runtime::workspace() {
  if (workspace_) return *workspace_;
  if (!defaultWorkspace_) defaultWorkspace_ = std::make_unique<XdgWorkspace>();
  return *defaultWorkspace_;
}

Workspace* Runtime::setWorkspace(Workspace* workspace) {
  return std::exchange(workspace_, workspace);
}

void Runtime::endWork() {
  work_.fetch_sub(1, std::memory_order_acq_rel);
  // A virtual-clock wait may now be free to jump.
  runLoop_->wake();
}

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
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::function<void(std::string_view)> Runtime::setLogSink(
    std::function<void(std::string_view)> sink) {
  std::lock_guard g(logLock_);
  return std::exchange(logSink_, std::move(sink));
}

}  // namespace pf
