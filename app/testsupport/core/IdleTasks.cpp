#include "app/testsupport/core/IdleTasks.h"

#include "app/core/Idle/CIdleTaskManager.h"

namespace apptest {

void RemoveAllIdleTasks() {
  while (!gIdleTasks.ActiveTasks().empty())
    gIdleTasks.RemoveTask(gIdleTasks.ActiveTasks().front());
  while (!gIdleTasks.ParkedTasks().empty())
    gIdleTasks.RemoveTask(gIdleTasks.ParkedTasks().front());
}

}  // namespace apptest
