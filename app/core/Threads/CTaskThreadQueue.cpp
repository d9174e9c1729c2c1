/*
 * Runs messages and jobs on background threads and hands each response to the main side in a block
 * the worker waits for. The main thread must therefore keep serving its queue while work is
 * running, or the worker stays stuck in the hand-over. A job sends its responses, then its
 * completion, and only then leaves the running count.
 */
#include "app/core/Threads/CTaskThreadQueue.h"

#include "app/core/Threads/CMainThreadQueue.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Dispatch.h"
#include "pf/RunLoop.h"

bool CTaskThreadQueue::OnInvoke(int message, ThreadMessageData& data) {
  try {
    return DispatchSynch(message, data);
  } catch (const CThreadedTaskException& e) {
    try {
      // Delivered before this function returns, since its return value lets the waiting caller go
      // on to read the exception.
      RespondSynch(CMainThreadQueue::kExceptionResponse, data, ThreadArgs::of(e));
    } catch (...) {
      Common::LogCaught();
    }
    return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CTaskThreadQueue::RespondSynch(int response, ThreadMessageData& data, ThreadArgs args) {
  data.response = std::move(args);
  return SendSynchResponse(response, data);
}

bool CTaskThreadQueue::SendSynchResponse(int response, ThreadMessageData& data) {
  bool answer = false;
  CMainThreadQueue* main = m_mainQueue;
  pf::dispatch::main().sync([&] { answer = main && main->OnSynchResponse(response, data); });
  return answer;
}

bool CTaskThreadQueue::InvokeAsynch(int job, ThreadArgs jobData) {
  // Counted before queueing, so a WaitForJobs that follows at once cannot miss a job that has not
  // started.
  ++m_runningJobs;
  pf::dispatch::global().async([this, job, data = std::move(jobData)]() mutable {
    OnInvokeAsynch(job, data);
    // Must stay the last use of this object: at zero, the pair's destructor may go on to destroy
    // it.
    --m_runningJobs;
  });
  return true;
}

void CTaskThreadQueue::OnInvokeAsynch(int job, ThreadArgs& jobData) {
  try {
    DispatchAsynch(job, jobData);
  } catch (const CThreadedTaskException& e) {
    try {
      RespondAsynch(CMainThreadQueue::kExceptionResponse, ThreadArgs::of(e));
    } catch (...) {
      Common::LogCaught();
    }
  } catch (...) {
    // Other failures of a job stay on its thread.
    Common::LogCaught();
  }
  // Reached after a failed job as well, in a try of its own so that an exception cannot skip the
  // countdown.
  try {
    SendAsynchComplete();
  } catch (...) {
    Common::LogCaught();
  }
}

bool CTaskThreadQueue::RespondAsynch(int response, ThreadArgs args) {
  return SendAsynchResponse(response, args);
}

bool CTaskThreadQueue::SendAsynchResponse(int response, ThreadArgs& args) {
  bool answer = false;
  CMainThreadQueue* main = m_mainQueue;
  pf::dispatch::main().sync([&] { answer = main && main->OnAsynchResponse(response, args); });
  return answer;
}

void CTaskThreadQueue::SendAsynchComplete() {
  CMainThreadQueue* main = m_mainQueue;
  pf::dispatch::main().sync([&] {
    if (main) main->OnAsynchComplete();
  });
}

void CTaskThreadQueue::WaitForJobs() {
  auto& queue = pf::dispatch::main();
  while (m_runningJobs.load() > 0) {
    // Jobs may be blocked handing a response to this thread; without serving them here, both sides
    // would wait for each other.
    queue.drain();
    if (m_runningJobs.load() > 0) pf::RunLoop::main().waitForWork("CTaskThreadQueue.WaitForJobs");
  }
}
