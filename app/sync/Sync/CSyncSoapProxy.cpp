#include "app/sync/Sync/CSyncSoapProxy.h"

#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncCalls.h"
#include "formats/webcall/CLiveCalls.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/SecretString.h"

namespace {

// The live sync calls, for CancelAll.
WebCall::CLiveCalls& liveSyncCalls() {
  static auto* calls = new WebCall::CLiveCalls;  // never destroyed: calls may end late
  return *calls;
}

void wipe(std::string& text) {
  pf::wipeMemory(text.data(), text.size());
  text.clear();
}

}  // namespace

void CSyncSoapWorker::Finish(int result) {
  FailSoapError(result);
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
  CAsyncSoapWorker::CallSoapFunction(
      [&] {
        OZWebSync::response* reply = soap ? OZWebSync::soap_new_response(soap) : nullptr;
        OZWebSync::response empty;
        worker.Do(*operation, details, reply ? *reply : empty);
        if (!reply) ::FailSoapError(SoapError::kNoContext, "", "");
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
      },
      [onError, details](const CSoapException& error) {
        if (onError) onError(error, details);
      },
      // A proxy that asks for credentials the user then gives gets the whole request again.
      [&](const CSoapException& error) {
        if (!OZServicesBindings::IsProxyServerCredentialsError(error) || !soap) return false;
        std::string user;
        std::string password;
        if (!OZServicesBindings::GetProxyServerCredentials(user, password)) return false;
        worker.m_connection.Proxy().SetCredentials(soap, user, password);
        wipe(password);
        return true;
      });
}

CSyncSoapProxy::CSyncSoapProxy(CSyncSoapWorker* worker)
    : CAsyncSoapProxy(worker, &liveSyncCalls()) {}

void CSyncSoapProxy::CancelAll() {
  liveSyncCalls().CancelAll();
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
