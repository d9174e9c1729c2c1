#include "formats/link/DeferredCommand.h"

#include <set>

#include "foundation/Common/CaughtFailure.h"
#include "pf/MainQueue.h"
#include "pf/Runtime.h"

namespace DeferredCommand {

namespace {

std::set<Command>& PendingCommands() {
  static std::set<Command> pending;
  return pending;
}

void RunQuietly(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    Common::LogCaught();
  }
}

}  // namespace

void QueueCommand(Command command) {
  if (command == nullptr || !PendingCommands().insert(command).second) return;
  pf::Runtime::current().mainQueue().async([command] {
    PendingCommands().erase(command);
    RunQuietly(command);
  });
}

void QueueIdleTask(Command command) {
  QueueCommand(command);
}

void QueueCommand(std::function<void()> command) {
  if (!command) throw std::bad_function_call();
  pf::Runtime::current().mainQueue().async([command = std::move(command)] { RunQuietly(command); });
}

}  // namespace DeferredCommand
