#pragma once

#include <functional>
#include <memory>

#include "OZWebSyncH.h"
#include "app/sync/Sync/SyncBagGuard.h"
#include "app/sync/Sync/SyncConnection.h"
#include "formats/webcall/CAsyncSoapProxy.h"
#include "formats/webcall/CAsyncSoapWorker.h"
#include "formats/webcall/TSoapServer.h"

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

class CSyncSoapProxy;
class CSyncSoapWorker;
using SyncServer = WebCall::TSoapServer<CSyncSoapProxy, CSyncSoapWorker>;
using SyncServerPtr = std::shared_ptr<SyncServer>;

class CSyncSoapWorker
    : public WebCall::CAsyncSoapWorker<CSyncSoapProxy, OZWebSoapServer<syncSoapBinding>> {
 public:
  // The call a worker runs: a row of the call table (SyncCalls.h).
  using Operation = const OZWebSync::Call*;

  explicit CSyncSoapWorker(CSyncSoapProxy* proxy) : CAsyncSoapWorker(proxy) {}

  // Runs the call's request writer on the call's connection, then raises the call's error:
  // 10000 once cancelled, whatever the request gave; otherwise the request's non-zero code.
  // A fault that the writer raises itself passes through. With a guard the bag is read
  // under it until the request is built, and not at all (10000) once its owner has gone.
  void Do(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
          OZWebSync::response& reply, SyncBagGuard* guard = nullptr);

  // Background queue: runs the operation (again when a proxy asks for credentials and the
  // user gives them) and posts the reply or the error to the main queue.
  static void CallSoapFunction(Operation operation, SyncServerPtr server,
                               Transfer::ITransferDetails* details, SyncBagGuardPtr guard,
                               OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);

 private:
  void Finish(int result);
};

class CSyncSoapProxy : public WebCall::CAsyncSoapProxy<CSyncSoapWorker> {
 public:
  // The call is among the live ones while it lives.
  explicit CSyncSoapProxy(CSyncSoapWorker* worker);

  // Queues the worker's run of the call; the guard (if any) is the bag owner's.
  void DispatchAsync(CSyncSoapWorker::Operation operation, const SyncServerPtr& server,
                     Transfer::ITransferDetails* details, SyncBagGuardPtr guard,
                     OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);

  // Cancels every live call.
  static void CancelAll();
};
