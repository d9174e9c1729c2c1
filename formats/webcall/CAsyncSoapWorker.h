#pragma once

#include <functional>
#include <utility>

#include "formats/webcall/CallQueues.h"
#include "formats/webcall/error/CSoapException.h"

namespace WebCall {

// The half of a web call that runs its requests on the global queue, on the call's own
// connection, and hands the outcome to the main queue. Connection is the client's binding
// with its state attached (State() is a CConnectionState). A client's worker adds its
// requests: each runs the binding's operation and raises its outcome with FailSoapError.
template <class Proxy, class ConnectionType>
class CAsyncSoapWorker {
 public:
  explicit CAsyncSoapWorker(Proxy* proxy) : m_pProxy(proxy) {}
  CAsyncSoapWorker(const CAsyncSoapWorker&) = delete;
  CAsyncSoapWorker& operator=(const CAsyncSoapWorker&) = delete;

  ConnectionType& Connection() { return m_connection; }

  // Main thread, while a call runs: cancels it (CConnectionState::Cancel); everything that
  // runs on this connection afterwards ends with 10000, until ClearCancelled.
  void CloseConnection() { m_connection.State().Cancel(); }
  void ClearCancelled() { m_connection.State().ClearCancelled(); }
  bool IsCancelled() const { return m_connection.State().IsCancelled(); }

  // Raises the outcome of a request: 10000 once cancelled, whatever the request gave;
  // otherwise a nonzero code with the texts given. A code of 0 returns.
  void FailSoapError(int code, const char* faultCode = "", const char* description = "") const {
    if (IsCancelled()) ::FailSoapError(SoapError::kCancelled, "", "");
    ::FailSoapError(code, faultCode, description);
  }

  static void DispatchTaskResponse(std::function<void()> task) {
    WebCall::DispatchTaskResponse(std::move(task));
  }
  // See WebCall::CallSoapFunction.
  static void CallSoapFunction(const std::function<void()>& request,
                               const FailureHandler& onFailure, const RetryRule& retry = {}) {
    WebCall::CallSoapFunction(request, onFailure, retry);
  }

 protected:
  ~CAsyncSoapWorker() = default;

  Proxy* m_pProxy;
  ConnectionType m_connection;
};

}  // namespace WebCall
