/*
 * Keeps idle tasks moving between two queues. Running a task takes it from the front of the active
 * queue and parks it; it becomes active again when it asks for more, is added again, or a new pass
 * starts with ResetIdleTasks. A caller resets once, then repeats DoIdleTasks while it returns
 * true.
 */
#include "app/core/Idle/CIdleTaskManager.h"

#include <algorithm>

#include "app/core/Idle/CIdleTask.h"

CIdleTaskManager& CIdleTaskManager::Instance() {
  static auto* manager = new CIdleTaskManager;
  return *manager;
}

CIdleTaskManager& gIdleTasks = CIdleTaskManager::Instance();

CIdleTaskManager::TaskQueue::iterator CIdleTaskManager::FindTask(TaskQueue& queue,
                                                                 CIdleTask* task) {
  return std::find(queue.begin(), queue.end(), task);
}

void CIdleTaskManager::AddTask(CIdleTask* task) {
  if (!task) return;
  if (FindTask(m_activeTasks, task) != m_activeTasks.end()) return;
  if (auto it = FindTask(m_parkedTasks, task); it != m_parkedTasks.end()) m_parkedTasks.erase(it);
  if (task->IsPriority()) {
    // The newest priority task goes first: adding P1 and then P2 runs P2 before P1.
    m_activeTasks.push_front(task);
  } else {
    m_activeTasks.push_back(task);
  }
}

bool CIdleTaskManager::RemoveTask(CIdleTask* task) {
  if (auto it = FindTask(m_activeTasks, task); it != m_activeTasks.end()) {
    m_activeTasks.erase(it);
    return true;
  }
  if (auto it = FindTask(m_parkedTasks, task); it != m_parkedTasks.end()) {
    m_parkedTasks.erase(it);
    return true;
  }
  return false;
}

void CIdleTaskManager::ResetIdleTasks() {
  m_activeTasks.insert(m_activeTasks.end(), m_parkedTasks.begin(), m_parkedTasks.end());
  m_parkedTasks.clear();
}

bool CIdleTaskManager::DoIdleTasks() {
  if (m_activeTasks.empty()) return false;
  CIdleTask* task = m_activeTasks.front();
  m_activeTasks.pop_front();
  // Parked before the call, so that the task can already be found, and so removed or re-added,
  // from inside its own OnIdleTask.
  m_parkedTasks.push_back(task);
  bool again = task->OnIdleTask();
  // Only a task still parked is touched again: it may have been removed, re-queued or
  // deleted during its call.
  if (again) {
    if (auto it = FindTask(m_parkedTasks, task); it != m_parkedTasks.end()) {
      m_parkedTasks.erase(it);
      if (task->IsPriority()) {
        m_activeTasks.push_front(task);
      } else {
        m_activeTasks.push_back(task);
      }
    }
  }
  // Tells whether any task is waiting, not whether this one asked for more.
  return !m_activeTasks.empty();
}
