#pragma once

#include "formats/webcall/CLiveCalls.h"

namespace WebCall {

// One web call of a client, or one connection a client keeps: the proxy half and the worker
// half made together. While it lives its connection is among the proxy's live calls; it
// leaves them before the worker half goes, so that a cancel never reaches a worker that has
// gone. Destroyed on whatever thread lets go of it last.
template <class Proxy, class Worker>
class TSoapServer : public Proxy {
 public:
  TSoapServer() : Proxy(&m_worker), m_worker(this) {
    if (CLiveCalls* live = this->LiveCalls()) live->Add(&m_worker.Connection().State());
  }
  ~TSoapServer() {
    if (CLiveCalls* live = this->LiveCalls()) live->Remove(&m_worker.Connection().State());
  }
  TSoapServer(const TSoapServer&) = delete;
  TSoapServer& operator=(const TSoapServer&) = delete;

  Worker& GetWorker() { return m_worker; }

 private:
  Worker m_worker;
};

}  // namespace WebCall
