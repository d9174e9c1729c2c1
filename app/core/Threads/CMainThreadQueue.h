#pragma once

#include <string>
#include <utility>

#include "app/core/Threads/CThreadedTaskException.h"
#include "app/core/Threads/ThreadArgs.h"
#include "app/core/Threads/ThreadMessageData.h"

class CTaskThreadQueue;
class CThreadAsyncHandler;

// The main-thread side of a worker-queue pair: sends numbered messages to its worker
// side and handles the worker's numbered responses, always on the main thread. Joined to
// its worker by TThreadedTask.
class CMainThreadQueue {
 public:
  // Response 2 carries a CThreadedTaskException.
  static constexpr int kExceptionResponse = 2;

  CMainThreadQueue() = default;
  CMainThreadQueue(const CMainThreadQueue&) = delete;
  CMainThreadQueue& operator=(const CMainThreadQueue&) = delete;

  // A synchronous call: returns once the worker side has handled the message. The main
  // thread keeps serving timers, the main queue and input meanwhile (so expect
  // re-entrance), blocking while nothing is due. Throws CThreadedTaskException on
  // failure: the worker's own, code 0 for a message nobody handled, 10000 when cancelled.
  virtual void Invoke(int message, ThreadArgs args);
  virtual void SendSynchMessage(int message, ThreadMessageData& data, CThreadAsyncHandler* handler);
  // Entry points of the worker's responses, on the main thread; an exception in a
  // handler answers false.
  virtual bool OnSynchResponse(int response, ThreadMessageData& data);
  virtual bool DispatchSynchResponse(int response, ThreadMessageData& data);
  virtual bool OnAsynchResponse(int response, ThreadArgs& args);
  virtual bool DispatchAsynchResponse(int response, ThreadArgs& args);
  virtual void OnAsynchException(const CThreadedTaskException& e) = 0;
  virtual void OnAsynchComplete() = 0;
  virtual std::wstring GetMessageDescription(int message) = 0;
  virtual ~CMainThreadQueue() = default;

  template <class... A>
  void Invoke(int message, A&&... args) {
    Invoke(message, ThreadArgs::of(std::forward<A>(args)...));
  }

  CTaskThreadQueue* GetTaskQueue() const { return m_taskQueue; }
  void SetTaskQueue(CTaskThreadQueue* queue) { m_taskQueue = queue; }

 protected:
  CTaskThreadQueue* m_taskQueue = nullptr;
};
