/*
 * Runs a synchronous worker call without freezing the main thread. Invoke sends the message to a
 * background queue, then alternates between pumping events and sleeping until a completion block
 * on the main queue ends the pending state. A worker's error arrives before that, as a response
 * that fills the caller's message data, so it is in place when the failed state is seen.
 */
#include "app/core/Threads/CMainThreadQueue.h"

#include "Ovalith/CBasePtr.h"
#include "app/core/Threads/CTaskThreadQueue.h"
#include "app/core/Threads/CThreadAsyncHandler.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Dispatch.h"
#include "pf/RunLoop.h"

void CMainThreadQueue::Invoke(int message, ThreadArgs args) {
  Ovalith::CBasePtr<CThreadAsyncHandler> handler(
      new CThreadAsyncHandler(IThreadProgress::CreateInstance()));
  handler->GetProgress()->SetStatusMessage(GetMessageDescription(message));
  ThreadMessageData data;
  data.args = std::move(args);
  SendSynchMessage(message, data, handler.get());

  bool aborted = false;
  while (handler->GetState() == CThreadAsyncHandler::kPending) {
    if (!handler->GetProgress()->HandleEvents() && !aborted) {
      // Abort is asked for once, but the loop goes on until the worker returns, because the
      // background block still uses the message data on this stack frame.
      aborted = true;
      if (m_taskQueue) m_taskQueue->Abort();
    }
    // The pump may just have run the completion block; sleeping now would wait for some unrelated
    // event.
    if (handler->GetState() != CThreadAsyncHandler::kPending) break;
    // Sleeps until a timer, input, a main-queue block (the completion among them) or a
    // descriptor is due: the wait never spins.
    pf::RunLoop::main().waitForWork(pf::RunLoop::Default);
  }
  // Cancelling wins over the outcome: a call that succeeded after the abort request still throws
  // 10000.
  if (aborted) throw CThreadedTaskException(CThreadedTaskException::kAborted, "", "");
  if (handler->GetState() == CThreadAsyncHandler::kFailed) throw data.exception;
}

void CMainThreadQueue::SendSynchMessage(int message, ThreadMessageData& data,
                                        CThreadAsyncHandler* handler) {
  handler->SetState(CThreadAsyncHandler::kPending);
  // This reference belongs to the queued blocks; the completion block releases it.
  handler->AddRef();
  CTaskThreadQueue* worker = m_taskQueue;
  ThreadMessageData* shared = &data;  // valid: the caller waits until the call ends
  pf::dispatch::global().async([worker, message, shared, handler] {
    bool handled = false;
    try {
      handled = worker && worker->OnInvoke(message, *shared);
    } catch (...) {
      Common::LogCaught();
      handled = false;
    }
    // Only the result crosses threads, so the handler's state is changed on the main thread and
    // needs no lock.
    pf::dispatch::main().async([handler, handled] {
      if (handler->GetState() == CThreadAsyncHandler::kPending)
        handler->SetState(handled ? CThreadAsyncHandler::kDone : CThreadAsyncHandler::kFailed);
      handler->Release();
    });
  });
}

bool CMainThreadQueue::OnSynchResponse(int response, ThreadMessageData& data) {
  try {
    return DispatchSynchResponse(response, data);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CMainThreadQueue::DispatchSynchResponse(int response, ThreadMessageData& data) {
  if (response != kExceptionResponse) return false;
  data.response.rewind();
  data.exception = data.response.next<CThreadedTaskException>();
  return true;
}

bool CMainThreadQueue::OnAsynchResponse(int response, ThreadArgs& args) {
  try {
    return DispatchAsynchResponse(response, args);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// A number this class does not know answers true here, whereas DispatchSynchResponse answers
// false.
bool CMainThreadQueue::DispatchAsynchResponse(int response, ThreadArgs& args) {
  if (response == kExceptionResponse) {
    args.rewind();
    OnAsynchException(args.next<CThreadedTaskException>());
  }
  return true;
}
