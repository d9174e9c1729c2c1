#pragma once

namespace apptest {

// Removes every idle task, running or parked, so that one test's tasks never run in the next.
void RemoveAllIdleTasks();

}  // namespace apptest
