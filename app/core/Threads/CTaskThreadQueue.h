#pragma once

#include <atomic>

#include "app/core/Threads/ThreadArgs.h"
#include "app/core/Threads/ThreadMessageData.h"

class CMainThreadQueue;

// The worker side of a worker-queue pair: handles messages on the global background
// queue and hands every response back by running it synchronously on the main queue, so
// a response's arguments may point into the worker's own data. Asynchronous jobs of one
// pair may run at the same time; their code must not share unprotected state.
class CTaskThreadQueue {
 public:
  CTaskThreadQueue() = default;
  CTaskThreadQueue(const CTaskThreadQueue&) = delete;
  CTaskThreadQueue& operator=(const CTaskThreadQueue&) = delete;

  // Runs DispatchSynch; its CThreadedTaskException goes back as response 2 and fails the
  // call, as does any other exception.
  virtual bool OnInvoke(int message, ThreadMessageData& data);
  virtual bool DispatchSynch(int message, ThreadMessageData& data) = 0;
  virtual bool RespondSynch(int response, ThreadMessageData& data, ThreadArgs args);
  virtual bool SendSynchResponse(int response, ThreadMessageData& data);
  // Runs the job on the global queue and returns at once; the job owns its data.
  virtual bool InvokeAsynch(int job, ThreadArgs jobData);
  virtual void OnInvokeAsynch(int job, ThreadArgs& jobData);
  virtual void DispatchAsynch(int job, ThreadArgs& jobData) = 0;
  virtual bool RespondAsynch(int response, ThreadArgs args);
  virtual bool SendAsynchResponse(int response, ThreadArgs& args);
  virtual void SendAsynchComplete();
  // Asks running work to stop.
  virtual void Abort() = 0;
  virtual ~CTaskThreadQueue() = default;

  CMainThreadQueue* GetMainQueue() const { return m_mainQueue; }
  void SetMainQueue(CMainThreadQueue* queue) { m_mainQueue = queue; }

  // Asynchronous jobs started and not yet finished.
  int RunningJobs() const { return m_runningJobs.load(); }
  // Main thread: waits for every job to finish, serving the main queue meanwhile (jobs
  // hand their responses over through it).
  void WaitForJobs();

 protected:
  CMainThreadQueue* m_mainQueue = nullptr;

 private:
  std::atomic<int> m_runningJobs{0};
};
