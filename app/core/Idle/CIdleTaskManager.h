#pragma once

#include <deque>

class CIdleTask;

// The idle tasks: an active queue (waiting to run in the current pass) and a parked queue
// (already ran in it). A task is in at most one of them. Tasks are not owned: each leaves
// the queues in its destructor. Main thread only; tasks may add and remove tasks
// (themselves included) from inside OnIdleTask.
class CIdleTaskManager {
 public:
  using TaskQueue = std::deque<CIdleTask*>;

  // The process's manager (also reachable as gIdleTasks). It is never destroyed, so
  // tasks that outlive main can still leave it.
  static CIdleTaskManager& Instance();

  // Queues a task: an active task stays where it is; a parked one becomes active; a
  // priority task goes to the front, any other to the back.
  void AddTask(CIdleTask* task);
  // Removes the task from whichever queue holds it; true when it was found.
  bool RemoveTask(CIdleTask* task);
  // Starts a new pass: the parked tasks, in order, join the back of the active queue.
  void ResetIdleTasks();
  // Runs the next active task; true while the active queue is not empty afterwards.
  bool DoIdleTasks();
  static TaskQueue::iterator FindTask(TaskQueue& queue, CIdleTask* task);

  const TaskQueue& ActiveTasks() const { return m_activeTasks; }
  const TaskQueue& ParkedTasks() const { return m_parkedTasks; }

 private:
  TaskQueue m_activeTasks;
  TaskQueue m_parkedTasks;
};

extern CIdleTaskManager& gIdleTasks;
