#include "formats/link/DeferredCommand.h"

#include <cstdint>

#include "foundation/Common/CaughtFailure.h"
#include "pf/MainQueue.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationQueue.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Runtime.h"

namespace DeferredCommand {

namespace {

constexpr const char* kDeferredCommandNotification = "Refloom.DeferredCommandNotification";

void RunQuietly(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    Common::LogCaught();
  }
}

// A command travels as a notification whose object is the function's address, posted when
// the run loop is about to wait; the queue's coalescing by name and object makes a command
// queued twice before it ran run once.
class DeferredCommandHandler : public pf::Object {
 public:
  static DeferredCommandHandler& Shared() {
    // Kept for the process's life.
    static auto* shared = new pf::Ref<DeferredCommandHandler>(pf::make<DeferredCommandHandler>());
    return **shared;
  }

  void queueIdleCommand(Command command) {
    // Observed anew in the current runtime's centre: each runtime has a centre of its own.
    pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(this, kDeferredCommandNotification);
    center.addObserver(this, kDeferredCommandNotification, pf::Value(),
                       pf::NotificationCenter::Handler(&runCommandForNotification));
    pf::NotificationQueue::defaultQueue().enqueue(notificationWithCommand(command),
                                                  pf::PostingStyle::WhenIdle);
  }

  static pf::Ref<pf::Notification> notificationWithCommand(Command command) {
    const auto address = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(command));
    return pf::Notification::make(kDeferredCommandNotification, pf::Value(address));
  }

 private:
  static void runCommandForNotification(const pf::Notification& n) {
    const std::int64_t address = n.object().integerValue();
    if (address == 0) return;
    RunQuietly(reinterpret_cast<Command>(static_cast<std::intptr_t>(address)));
  }
};

}  // namespace

void QueueCommand(Command command) {
  if (command == nullptr) return;
  DeferredCommandHandler::Shared().queueIdleCommand(command);
}

void QueueIdleTask(Command command) {
  QueueCommand(command);
}

void QueueCommand(std::function<void()> command) {
  if (!command) throw std::bad_function_call();
  pf::Runtime::current().mainQueue().async([command = std::move(command)] { RunQuietly(command); });
}

}  // namespace DeferredCommand
