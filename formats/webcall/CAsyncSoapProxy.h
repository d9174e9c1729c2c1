#pragma once

#include <functional>
#include <utility>

#include "formats/webcall/CallQueues.h"

namespace WebCall {

class CLiveCalls;

// The half of a web call that the caller's thread (the main thread) talks to: it queues the
// call's request for its worker on the global queue. A client's proxy adds its operations.
template <class Worker>
class CAsyncSoapProxy {
 public:
  // live: the client's calls under way, which the call joins while it lives (TSoapServer);
  // none for a call that is cancelled only on its own.
  explicit CAsyncSoapProxy(Worker* worker, CLiveCalls* live = nullptr)
      : m_pWorker(worker), m_pLiveCalls(live) {}
  CAsyncSoapProxy(const CAsyncSoapProxy&) = delete;
  CAsyncSoapProxy& operator=(const CAsyncSoapProxy&) = delete;

  Worker* GetWorker() const { return m_pWorker; }
  CLiveCalls* LiveCalls() const { return m_pLiveCalls; }

  static void DispatchAsyncTask(std::function<void()> task) {
    WebCall::DispatchAsyncTask(std::move(task));
  }

 protected:
  ~CAsyncSoapProxy() = default;

  Worker* m_pWorker;

 private:
  CLiveCalls* m_pLiveCalls;
};

}  // namespace WebCall
