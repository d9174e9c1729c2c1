#pragma once

#include <utility>

// A worker-queue pair: the main-thread class TMain (derived from CMainThreadQueue) joined
// with a worker object of class TWorker (derived from CTaskThreadQueue). Going away, it
// aborts the worker's jobs and waits for them, so no job outlives the pair.
template <class TMain, class TWorker>
class TThreadedTask : public TMain {
 public:
  template <class... A>
  explicit TThreadedTask(A&&... workerArgs) : m_worker(std::forward<A>(workerArgs)...) {
    this->SetTaskQueue(&m_worker);
    m_worker.SetMainQueue(this);
  }
  ~TThreadedTask() override {
    if (m_worker.RunningJobs() > 0) {
      m_worker.Abort();
      m_worker.WaitForJobs();
    }
  }

  TWorker& GetWorker() { return m_worker; }

 protected:
  TWorker m_worker;
};
