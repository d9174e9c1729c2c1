#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/webcall/CAsyncSoapProxy.h"
#include "formats/webcall/CAsyncSoapWorker.h"
#include "formats/webcall/TSoapServer.h"
#include "formats/webcall/error/CSoapException.h"
#include "formats/webclient/JournalMatchingCalls.h"
#include "formats/webclient/OnlineConnection.h"

namespace HVServices {
class IProgress;
}

// The journal-matching client: each call on a connection of its own, made on a background
// queue and answered on the main queue; the token rule; the blocking steps the commands
// run while events are pumped; the user's messages of failed calls. Everything it reads
// and leaves behind is in the call's bag.
namespace Venuefit {

using DoneHandler = std::function<void()>;
using ErrorHandler = std::function<void(const CSoapException&, Transfer::ITransferDetails*)>;
using ResponseHandler = std::function<void(const value&)>;

// What a program gives the client: the account's JSON service (by default the site
// setting, the sync service's address with "json" for its last "xrpc"), and whether the
// client signs in itself (the add-in) or is handed the token of the program's own sign-in
// (the application).
struct ClientSettings {
  std::function<std::string()> jsonServer;
  bool signsIn = true;

  static ClientSettings Current();
  static void Install(ClientSettings settings);
};

// Seconds since 1970 for the token rule; tests set their own.
void SetClock(std::function<std::int64_t()> clock);

class CVFSoapWorker;

class CVFSoapProxy : public WebCall::CAsyncSoapProxy<CVFSoapWorker> {
 public:
  using Operation = void (CVFSoapWorker::*)(Transfer::ITransferDetails*, value&);

  // The call is among the live ones while it lives.
  explicit CVFSoapProxy(CVFSoapWorker* worker);

  template <class Connection>
  void Authenticate(const std::shared_ptr<Connection>& connection,
                    Transfer::ITransferDetails* details, ResponseHandler done, ErrorHandler error);
  template <class Connection>
  void RefreshAuthentication(const std::shared_ptr<Connection>& connection,
                             Transfer::ITransferDetails* details, ResponseHandler done,
                             ErrorHandler error);
  template <class Connection>
  void AddCitations(const std::shared_ptr<Connection>& connection,
                    Transfer::ITransferDetails* details, ResponseHandler done, ErrorHandler error);
  template <class Connection>
  void GetRequestID(const std::shared_ptr<Connection>& connection,
                    Transfer::ITransferDetails* details, ResponseHandler done, ErrorHandler error);

  // Runs the worker's operation on the global queue; the task keeps the connection.
  void DispatchAsync(Operation operation, std::shared_ptr<void> keep,
                     Transfer::ITransferDetails* details, ResponseHandler done, ErrorHandler error);
  // Cancels every live call.
  static void CancelAll();
};

class CVFSoapWorker
    : public WebCall::CAsyncSoapWorker<CVFSoapProxy, WT::OZWebSoapServer<vfSoapBinding>> {
 public:
  explicit CVFSoapWorker(CVFSoapProxy* proxy) : CAsyncSoapWorker(proxy) {}

  // Each raises 10000 once cancelled whatever the code, else a nonzero code with empty texts.
  void DoAuthenticate(Transfer::ITransferDetails* details, value& response);
  void DoRefreshAuthentication(Transfer::ITransferDetails* details, value& response);
  void DoAddCitations(Transfer::ITransferDetails* details, value& response);
  void DoGetRequestID(Transfer::ITransferDetails* details, value& response);
  // Background queue: runs the operation and hands the answer or the error to the main
  // queue; the closures keep the connection, and so the answer, alive.
  void CallSoapFunction(CVFSoapProxy::Operation operation, const std::shared_ptr<void>& keep,
                        Transfer::ITransferDetails* details, const ResponseHandler& done,
                        const ErrorHandler& error);
};

using VFConnection = WebCall::TSoapServer<CVFSoapProxy, CVFSoapWorker>;
using ConnectionPtr = std::shared_ptr<VFConnection>;

// The asynchronous calls: each answers the connection it made (none when nothing was sent)
// and calls exactly one handler later on the main queue.
ConnectionPtr Authenticate(Transfer::ITransferDetails* details, DoneHandler done,
                           ErrorHandler error);
ConnectionPtr RefreshAuthentication(Transfer::ITransferDetails* details, DoneHandler done,
                                    ErrorHandler error);
ConnectionPtr AddCitations(Transfer::ITransferDetails* details, DoneHandler done,
                           ErrorHandler error);
ConnectionPtr GetRequestID(Transfer::ITransferDetails* details, DoneHandler done,
                           ErrorHandler error);
// Stores the expiry and the token of a sign-in's answer; false (nothing stored) when the
// answer carries no token or no numeric expiry.
bool AuthenticateComplete(const value& response, Transfer::ITransferDetails* details);
// The command's code of a failed call (8, 12, 13, 16 or 18); its message goes into the bag.
std::int32_t TranslateSoapException(const CSoapException& error,
                                    Transfer::ITransferDetails* details);

// One waited call: pumps events until a handler ran, or cancels it when the progress
// reports a cancel.
class AwaitSynchronouslyHandler {
 public:
  AwaitSynchronouslyHandler(HVServices::IProgress* progress, const wchar_t* status);

  // Returns when the call succeeded; throws its translated code as Transfer::error.
  void Await(const ConnectionPtr& connection);

  DoneHandler completionHandler;
  ErrorHandler errorHandler;

 private:
  struct State {
    std::atomic<int> state{0};
    std::int32_t code = 0;
  };
  bool handleEvents();

  HVServices::IProgress* m_progress;
  std::shared_ptr<State> m_state;
};

// The blocking steps; each ends normally or throws a Transfer::error code.
class VFHelper {
 public:
  static bool init_settings(Ovalith::CBasePtr<Transfer::ITransferDetails>& details);
  static void do_authorize(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
  static void authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
  static void add_citations(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
  static void get_request_id(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
};

template <class Connection>
void CVFSoapProxy::Authenticate(const std::shared_ptr<Connection>& connection,
                                Transfer::ITransferDetails* details, ResponseHandler done,
                                ErrorHandler error) {
  DispatchAsync(&CVFSoapWorker::DoAuthenticate, connection, details, std::move(done),
                std::move(error));
}

template <class Connection>
void CVFSoapProxy::RefreshAuthentication(const std::shared_ptr<Connection>& connection,
                                         Transfer::ITransferDetails* details, ResponseHandler done,
                                         ErrorHandler error) {
  DispatchAsync(&CVFSoapWorker::DoRefreshAuthentication, connection, details, std::move(done),
                std::move(error));
}

template <class Connection>
void CVFSoapProxy::AddCitations(const std::shared_ptr<Connection>& connection,
                                Transfer::ITransferDetails* details, ResponseHandler done,
                                ErrorHandler error) {
  DispatchAsync(&CVFSoapWorker::DoAddCitations, connection, details, std::move(done),
                std::move(error));
}

template <class Connection>
void CVFSoapProxy::GetRequestID(const std::shared_ptr<Connection>& connection,
                                Transfer::ITransferDetails* details, ResponseHandler done,
                                ErrorHandler error) {
  DispatchAsync(&CVFSoapWorker::DoGetRequestID, connection, details, std::move(done),
                std::move(error));
}

}  // namespace Venuefit
