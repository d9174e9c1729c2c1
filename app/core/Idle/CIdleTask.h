#pragma once

// One piece of work that runs in small slices while the main run loop has nothing else to
// do. Queued with StartIdling; each OnIdleTask call does one slice.
class CIdleTask {
 public:
  CIdleTask() = default;
  // Leaves the idle queues.
  virtual ~CIdleTask();
  // One slice of work: true asks to run again in the same pass, false means done for
  // this pass.
  virtual bool OnIdleTask() = 0;
  // Priority tasks run before the others.
  virtual bool IsPriority() { return false; }

  void StartIdling();
  // True when the task was queued.
  bool StopIdling();

  CIdleTask(const CIdleTask&) = delete;
  CIdleTask& operator=(const CIdleTask&) = delete;
};
