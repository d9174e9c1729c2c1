#include "app/sync/Sync/CSyncSoapProxy.h"

#include <sys/socket.h>

#include <mutex>
#include <set>

#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncCalls.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/Dispatch.h"
#include "pf/SecretString.h"

namespace {

// The live calls, for CancelAll. Calls are made on the main thread and may be destroyed on
// any; the lock covers every change and the whole walk of a cancel.
struct ActiveInstances {
  std::mutex lock;
  std::set<CSyncSoapProxy*> proxies;
};

ActiveInstances& g_activeInstances() {
  static ActiveInstances* instances = new ActiveInstances;  // never destroyed: calls may end late
  return *instances;
}

void wipe(std::string& text) {
  pf::wipeMemory(text.data(), text.size());
  text.clear();
}

}  // namespace

template <>
void CAsyncSoapProxy<CSyncSoapWorker>::DispatchAsyncTask(std::function<void()> task) {
  pf::dispatch::global().async(std::move(task));
}

template <>
void CAsyncSoapWorker<CSyncSoapProxy>::DispatchTaskResponse(std::function<void()> task) {
  pf::dispatch::main().async(std::move(task));
}

void CSyncSoapWorker::Finish(int result) {
  if (IsCancelled()) FailSoapError(SoapError::kCancelled, "", "");
  FailSoapError(result, "", "");
}

bool CSyncSoapWorker::IsCancelled() const {
  return m_connection.State().cancelled.load();
}

void CSyncSoapWorker::CloseConnection() {
  CSoapCallState& state = m_connection.State();
  state.cancelled = true;
  std::lock_guard guard(state.socketLock);
  // Shut down, not closed: the socket's number stays ours until the call's own thread
  // closes it, so a cancel never reaches someone else's socket.
  if (state.socket >= 0) ::shutdown(state.socket, SHUT_RDWR);
}

void CSyncSoapWorker::Do(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                         OZWebSync::response& reply) {
  Finish(m_connection.Send(call, details, reply));
}

void CSyncSoapWorker::CallSoapFunction(Operation operation, SyncServerPtr server,
                                       Transfer::ITransferDetails* details,
                                       OZWebSync::ReplyHandler onReply,
                                       OZWebSync::ErrorHandler onError) {
  CSyncSoapWorker& worker = server->GetWorker();
  struct soap* soap = worker.m_connection.soap;
  auto postError = [&](const CSoapException& error) {
    DispatchTaskResponse([onError, error, details] {
      if (onError) onError(error, details);
    });
  };
  for (;;) {
    OZWebSync::response* reply = soap ? OZWebSync::soap_new_response(soap) : nullptr;
    OZWebSync::response empty;
    try {
      worker.Do(*operation, details, reply ? *reply : empty);
      if (!reply) FailSoapError(SoapError::kNoContext, "", "");
      // The reply's data live in the connection's context: the closure keeps it alive
      // until the reply is read. A reader that fails ends the call as a failed one.
      DispatchTaskResponse([server, onReply, onError, reply, details] {
        try {
          if (onReply) onReply(*reply);
        } catch (const CSoapException& error) {
          if (onError) onError(error, details);
        } catch (...) {
          if (onError) onError(CSoapException(SoapError::kClientException, "", ""), details);
        }
      });
      return;
    } catch (const CSoapException& error) {
      if (OZServicesBindings::IsProxyServerCredentialsError(error) && soap) {
        std::string user;
        std::string password;
        if (OZServicesBindings::GetProxyServerCredentials(user, password)) {
          worker.m_connection.Proxy().SetCredentials(soap, user, password);
          wipe(password);
          continue;  // the whole request again
        }
      }
      postError(error);
      return;
    } catch (...) {
      postError(CSoapException(SoapError::kClientException, "", ""));
      return;
    }
  }
}

CSyncSoapProxy::CSyncSoapProxy(CSyncSoapWorker* worker) : CAsyncSoapProxy(worker) {
  ActiveInstances& active = g_activeInstances();
  std::lock_guard guard(active.lock);
  active.proxies.insert(this);
}

CSyncSoapProxy::~CSyncSoapProxy() {
  Unregister();
}

void CSyncSoapProxy::Unregister() {
  ActiveInstances& active = g_activeInstances();
  std::lock_guard guard(active.lock);
  active.proxies.erase(this);
}

void CSyncSoapProxy::CancelAll() {
  ActiveInstances& active = g_activeInstances();
  std::lock_guard guard(active.lock);
  for (CSyncSoapProxy* proxy : active.proxies)
    proxy->GetWorker()->CloseConnection();
}

void CSyncSoapProxy::DispatchAsync(CSyncSoapWorker::Operation operation,
                                   const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                   OZWebSync::ReplyHandler onReply,
                                   OZWebSync::ErrorHandler onError) {
  DispatchAsyncTask([operation, server, details, onReply = std::move(onReply),
                     onError = std::move(onError)]() mutable {
    CSyncSoapWorker::CallSoapFunction(operation, std::move(server), details, std::move(onReply),
                                      std::move(onError));
  });
}
