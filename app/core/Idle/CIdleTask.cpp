/*
 * Forwards queueing to the one manager; destruction dequeues the task, so no queue keeps a
 * dangling pointer.
 */
#include "app/core/Idle/CIdleTask.h"

#include "app/core/Idle/CIdleTaskManager.h"

CIdleTask::~CIdleTask() {
  CIdleTaskManager::Instance().RemoveTask(this);
}

void CIdleTask::StartIdling() {
  CIdleTaskManager::Instance().AddTask(this);
}

bool CIdleTask::StopIdling() {
  return CIdleTaskManager::Instance().RemoveTask(this);
}
