#pragma once

#include <functional>
#include <memory>

#include "OZWebSyncH.h"
#include "app/sync/Sync/SyncConnection.h"

namespace Transfer {
class ITransferDetails;
}
class CSoapException;

namespace OZWebSync {
struct Call;
// The handlers of a call: its completion, its failure (with the call's bag), and the
// internal handler of a parsed reply, which runs the operation's reader and then the
// completion.
using DoneHandler = std::function<void()>;
using ErrorHandler = std::function<void(const CSoapException&, Transfer::ITransferDetails*)>;
using ReplyHandler = std::function<void(response&)>;
}  // namespace OZWebSync

// The half of a call that the caller's thread talks to: it queues the call's work on the
// global queue.
template <class Worker>
class CAsyncSoapProxy {
 public:
  explicit CAsyncSoapProxy(Worker* worker) : m_pWorker(worker) {}
  Worker* GetWorker() const { return m_pWorker; }

  static void DispatchAsyncTask(std::function<void()> task);

 protected:
  Worker* m_pWorker;
};

// The half of a call that runs on the global queue and hands its outcome to the main
// queue.
template <class Proxy>
class CAsyncSoapWorker {
 public:
  explicit CAsyncSoapWorker(Proxy* proxy) : m_pProxy(proxy) {}

  static void DispatchTaskResponse(std::function<void()> task);

 protected:
  Proxy* m_pProxy;
};

// One call: the proxy half, and the worker half with the call's own connection. Held by
// shared pointers (the caller's, the queued task's, the reply's); destroyed, on whatever
// thread lets go last, worker first.
template <class Proxy, class Worker>
class TSoapServer : public Proxy {
 public:
  TSoapServer() : Proxy(&m_worker), m_worker(this) {}
  ~TSoapServer() { this->Unregister(); }
  TSoapServer(const TSoapServer&) = delete;
  TSoapServer& operator=(const TSoapServer&) = delete;

  Worker& GetWorker() { return m_worker; }

 private:
  Worker m_worker;
};

class CSyncSoapProxy;
class CSyncSoapWorker;
using SyncServer = TSoapServer<CSyncSoapProxy, CSyncSoapWorker>;
using SyncServerPtr = std::shared_ptr<SyncServer>;

class CSyncSoapWorker : public CAsyncSoapWorker<CSyncSoapProxy> {
 public:
  // The call a worker runs: a row of the call table (SyncCalls.h).
  using Operation = const OZWebSync::Call*;

  explicit CSyncSoapWorker(CSyncSoapProxy* proxy) : CAsyncSoapWorker(proxy) {}

  // Runs the call's request writer on the call's connection, then raises the call's error:
  // 10000 once cancelled, whatever the request gave; otherwise the request's non-zero code.
  // A fault that the writer raises itself passes through.
  void Do(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
          OZWebSync::response& reply);

  // Background queue: runs the operation (again when a proxy asks for credentials and the
  // user gives them) and posts the reply or the error to the main queue.
  static void CallSoapFunction(Operation operation, SyncServerPtr server,
                               Transfer::ITransferDetails* details, OZWebSync::ReplyHandler onReply,
                               OZWebSync::ErrorHandler onError);
  // Cancels the call: a request blocked on the socket fails at once, and everything that
  // runs on this connection afterwards ends with 10000.
  void CloseConnection();
  bool IsCancelled() const;

  OZWebSoapServer<syncSoapBinding>& Connection() { return m_connection; }

 private:
  void Finish(int result);

  OZWebSoapServer<syncSoapBinding> m_connection;
};

class CSyncSoapProxy : public CAsyncSoapProxy<CSyncSoapWorker> {
 public:
  // Registers the call among the live ones.
  explicit CSyncSoapProxy(CSyncSoapWorker* worker);
  ~CSyncSoapProxy();
  CSyncSoapProxy(const CSyncSoapProxy&) = delete;
  CSyncSoapProxy& operator=(const CSyncSoapProxy&) = delete;

  // Queues the worker's run of the call.
  void DispatchAsync(CSyncSoapWorker::Operation operation, const SyncServerPtr& server,
                     Transfer::ITransferDetails* details, OZWebSync::ReplyHandler onReply,
                     OZWebSync::ErrorHandler onError);

  // Cancels every live call.
  static void CancelAll();

 protected:
  // Leaves the live calls; done before the worker half goes, so a cancel never reaches it.
  void Unregister();
};
