#pragma once

#include <functional>

// Commands queued to run later on the main thread: a command function once the run loop is
// idle (about to wait in the default mode, so after what is queued for its next turn and
// not during a modal run), a function object on the main queue's next turn.
namespace DeferredCommand {

using Command = void (*)();

// Queuing the same function again before it ran runs it once. A command that
// throws ends quietly.
void QueueCommand(Command command);
void QueueIdleTask(Command command);
// The function object is copied, with whatever it holds: it owns its values
// when it runs. An empty one is refused with std::bad_function_call.
void QueueCommand(std::function<void()> command);

}  // namespace DeferredCommand
