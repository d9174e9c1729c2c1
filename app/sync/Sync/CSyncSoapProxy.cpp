#include "app/sync/Sync/CSyncSoapProxy.h"

#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncCalls.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/transfer/ITransferDetails.h"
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

// When the call's run must be over; no end outside a run.
WebCall::CConnectionState::Clock::time_point syncCallRunEnds(Transfer::ITransferDetails* details) {
  using Clock = WebCall::CConnectionState::Clock;
  std::int64_t ends = 0;
  if (!details || details->GetInfo(Transfer::kSyncRunEnds, ends) != Transfer::errNone || ends <= 0)
    return Clock::time_point::max();
  return Clock::time_point(std::chrono::milliseconds(ends));
}

// The library's codes of a document that does not parse as the reply it should be.
bool isUnreadableSyncReply(int code) {
  switch (code) {
    case SOAP_TAG_MISMATCH:
    case SOAP_TYPE:
    case SOAP_SYNTAX_ERROR:
    case SOAP_NO_TAG:
    case SOAP_IOB:
    case SOAP_NAMESPACE:
    case SOAP_DUPLICATE_ID:
    case SOAP_MISSING_ID:
    case SOAP_HREF:
    case SOAP_MIME_ERROR:
    case SOAP_MIME_HREF:
    case SOAP_MIME_END:
    case SOAP_REQUIRED:
    case SOAP_PROHIBITED:
    case SOAP_OCCURS:
    case SOAP_LENGTH:
    case SOAP_PATTERN:
    case SOAP_UTF_ERROR:
    case SOAP_LEVEL:
    case SOAP_FIXED:
    case SOAP_EMPTY:
    case SOAP_END_TAG:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CSyncSoapWorker::Finish(int result) {
  const CSoapCallState& state = m_connection.State();
  const auto bound = [](double value) { return std::to_string(static_cast<long long>(value)); };
  using Failure = WebCall::CConnectionState::Failure;
  // What the transport saw ends the call whatever the library made of the reply's rest: a
  // reply cut at its bound may still have parsed.
  switch (state.LastFailure()) {
    case Failure::replyTooLarge:
      FailSoapError(SoapError::kReplyTooLarge, "", std::to_string(state.MaxReplyBytes()).c_str());
      break;
    case Failure::callTooSlow:
      FailSoapError(SoapError::kCallTooSlow, "", bound(state.CallSeconds()).c_str());
      break;
    case Failure::latestPassed:
      FailSoapError(SoapError::kRunTooLong, "",
                    bound(SyncTransportOptions::Current().runSeconds).c_str());
      break;
    case Failure::stoppedAnswering:
      if (result != SOAP_OK) FailSoapError(SoapError::kStoppedAnswering);
      break;
    case Failure::none:
      break;
  }
  // A reply that came with success and whole, and that the library cannot read.
  if (result != SOAP_OK && m_connection.soap && m_connection.soap->status == 200 &&
      isUnreadableSyncReply(result))
    FailSoapError(SoapError::kUnreadableReply);
  FailSoapError(result);
}

void CSyncSoapWorker::Do(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                         OZWebSync::response& reply, SyncBagGuard* guard) {
  SyncBagGuard::Reading reading(guard);
  // The bag went with its owner (a closed library's did): nothing is sent.
  if (!reading) ::FailSoapError(SoapError::kCancelled, "", "");
  CSoapCallState& state = m_connection.State();
  state.BeginCall(syncCallRunEnds(details));
  // The writer reads the bag no more once its request is built (CRequestFrame::Send).
  struct Built {
    CSoapCallState& state;
    ~Built() { state.requestBuilt = nullptr; }
  } built{state};
  state.requestBuilt = [&reading] { reading.End(); };
  const int result = m_connection.Send(call, details, reply);
  reading.End();
  Finish(result);
}

void CSyncSoapWorker::CallSoapFunction(Operation operation, SyncServerPtr server,
                                       Transfer::ITransferDetails* details, SyncBagGuardPtr guard,
                                       OZWebSync::ReplyHandler onReply,
                                       OZWebSync::ErrorHandler onError) {
  CSyncSoapWorker& worker = server->GetWorker();
  struct soap* soap = worker.m_connection.soap;
  CAsyncSoapWorker::CallSoapFunction(
      [&] {
        // A kept connection still holds the data of the call before, whose reply has been
        // read by now; the socket stays open.
        if (soap) {
          soap_destroy(soap);
          soap_end(soap);
        }
        OZWebSync::response* reply = soap ? OZWebSync::soap_new_response(soap) : nullptr;
        OZWebSync::response empty;
        worker.Do(*operation, details, reply ? *reply : empty, guard.get());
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
      [&, resent = false](const CSoapException& error) mutable {
        if (!soap) return false;
        // A kept connection the service had closed meanwhile: a request that changes
        // nothing goes once more, on a new connection. Any other is never sent twice.
        if (!resent && worker.m_connection.State().KeptConnectionBroke() &&
            OZWebSync::Repeatable(*operation)) {
          resent = true;
          soap->keep_alive = 0;
          soap_closesock(soap);
          return true;
        }
        // A proxy that asks for credentials the user then gives gets the whole request again.
        if (!OZServicesBindings::IsProxyServerCredentialsError(error)) return false;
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
                                   SyncBagGuardPtr guard, OZWebSync::ReplyHandler onReply,
                                   OZWebSync::ErrorHandler onError) {
  DispatchAsyncTask([operation, server, details, guard = std::move(guard),
                     onReply = std::move(onReply), onError = std::move(onError)]() mutable {
    CSyncSoapWorker::CallSoapFunction(operation, std::move(server), details, std::move(guard),
                                      std::move(onReply), std::move(onError));
  });
}
