/*
 * Signs in to a JSON service, keeps its token in a bag of transfer details, and sends citation and
 * request-ID calls to it. A call that goes out gets a new connection, which is also passed along
 * as its own keep-alive; the proxy queues a task, the worker runs the operation, and a handler
 * gets the answer. VFHelper makes these calls blocking through AwaitSynchronouslyHandler, which
 * runs the main queue until a handler has reported. The bag travels as a raw pointer, so it must
 * outlive the call.
 */
#include "formats/webclient/Venuefit.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "HVServices/IProgress.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webcall/CLiveCalls.h"
#include "formats/webcall/CSiteSettings.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Dispatch.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"

namespace Venuefit {

namespace {

// The site setting of the account's JSON service.
constexpr int kJsonServerSetting = 15;

std::mutex& settingsLock() {
  static std::mutex lock;
  return lock;
}

ClientSettings& installedSettings() {
  static ClientSettings settings;
  return settings;
}

std::function<std::int64_t()>& tokenClock() {
  static std::function<std::int64_t()> clock = [] {
    return static_cast<std::int64_t>(std::time(nullptr));
  };
  return clock;
}

// The live calls, for CancelAll.
WebCall::CLiveCalls& liveJournalCalls() {
  static auto* calls = new WebCall::CLiveCalls;  // never destroyed: calls may end late
  return *calls;
}

// A null bag, a missing key and a failed read all come back as empty text, so callers cannot tell
// them apart.
std::string bagString(Transfer::ITransferDetails* details, const char* key) {
  std::string text;
  if (details && Transfer::GetString(*details, key, text) != Transfer::errNone) text.clear();
  return text;
}

// The account and service a token belongs to.
std::string tokenOwner(Transfer::ITransferDetails* details) {
  // The line break keeps the two parts distinct: without it user "ab" with server "c" would equal
  // user "a" with server "bc".
  return bagString(details, Transfer::akUser) + "\n" + bagString(details, Transfer::akJSONServer);
}

// The leading decimal number of the text; 0 when it starts with none ("null" among them).
std::int64_t leadingNumber(const std::string& text) {
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Tested before multiplying, as signed overflow is undefined. After 922337203685477580, a 7
    // gives exactly INT64_MAX, while an 8 lowers the limit to 922337203685477579 and so returns
    // INT64_MAX early.
    if (number > (INT64_MAX - (c - '0')) / 10) return INT64_MAX;
    number = number * 10 + (c - '0');
  }
  return number;
}

ConnectionPtr newConnection() {
  return std::make_shared<VFConnection>();
}

// The completion of a sign-in or a refresh: an answer without a usable token is a failed
// sign-in, not a token "null".
ResponseHandler signedIn(Transfer::ITransferDetails* details, DoneHandler done,
                         ErrorHandler error) {
  // The handlers are captured by copy because the answer arrives after the caller has returned.
  // Each answer ends in either done or error, not both.
  return [details, done, error](const value& response) {
    if (AuthenticateComplete(response, details)) {
      done();
      return;
    }
    error(CSoapException(SoapError::kFault, "Client.InvalidAuthentication",
                         "The online service answered the sign-in without a valid token."),
          details);
  };
}

}  // namespace

ClientSettings ClientSettings::Current() {
  std::lock_guard guard(settingsLock());
  return installedSettings();
}

void ClientSettings::Install(ClientSettings settings) {
  std::lock_guard guard(settingsLock());
  installedSettings() = std::move(settings);
}

// An empty function puts the system clock back, so the stored clock can always be called. It
// counts in seconds.
void SetClock(std::function<std::int64_t()> clock) {
  tokenClock() =
      clock ? std::move(clock) : [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

// --- proxy and worker -------------------------------------------------------------------

CVFSoapProxy::CVFSoapProxy(CVFSoapWorker* worker) : CAsyncSoapProxy(worker, &liveJournalCalls()) {}

void CVFSoapProxy::DispatchAsync(Operation operation, std::shared_ptr<void> keep,
                                 Transfer::ITransferDetails* details, ResponseHandler done,
                                 ErrorHandler error) {
  // The task refers to the worker by plain pointer; keep, copied into the task, has to hold the
  // worker's owner alive until the task has run.
  CVFSoapWorker* worker = m_pWorker;
  DispatchAsyncTask([worker, operation, keep, details, done, error] {
    worker->CallSoapFunction(operation, keep, details, done, error);
  });
}

void CVFSoapProxy::CancelAll() {
  liveJournalCalls().CancelAll();
}

// The Do methods share one signature so that CallSoapFunction can run any of them through a member
// pointer.
void CVFSoapWorker::DoAuthenticate(Transfer::ITransferDetails* details, value& response) {
  FailSoapError(m_connection.ns1__Authenticate(details, response));
}

void CVFSoapWorker::DoRefreshAuthentication(Transfer::ITransferDetails* details, value& response) {
  FailSoapError(m_connection.ns1__RefreshAuthentication(details, response));
}

void CVFSoapWorker::DoAddCitations(Transfer::ITransferDetails* details, value& response) {
  FailSoapError(m_connection.ns1__AddCitations(details, response));
}

void CVFSoapWorker::DoGetRequestID(Transfer::ITransferDetails* details, value& response) {
  FailSoapError(m_connection.ns1__GetRequestID(details, response));
}

void CVFSoapWorker::CallSoapFunction(CVFSoapProxy::Operation operation,
                                     const std::shared_ptr<void>& keep,
                                     Transfer::ITransferDetails* details,
                                     const ResponseHandler& done, const ErrorHandler& error) {
  // Shared, as the completion is dispatched and may run after this function returns. Each attempt
  // starts with a fresh value, so nothing from a failed try stays in the answer.
  auto response = std::make_shared<value>();
  // A bag that cannot give what a request needs ends as a failed call too.
  CAsyncSoapWorker::CallSoapFunction(
      [&] {
        *response = value();
        (this->*operation)(details, *response);
        DispatchTaskResponse([keep, done, response] { done(*response); });
      },
      [keep, error, details](const CSoapException& failure) { error(failure, details); },
      // A proxy that asks for credentials the person then gives gets the request again.
      [this](const CSoapException& failure) {
        // False lets the failure go on to the error handler; true repeats the attempt, so it is
        // returned only once new credentials are in place.
        if (!WT::IsProxyServerCredentialsError(failure)) return false;
        WT::COnlineCallState& state = m_connection.State();
        std::string user;
        std::string password;
        if (!WT::GetProxyServerCredentials(state.proxy.Server(), user, password)) return false;
        // This also adds the password to the state's secrets before the retry, so the logs mask
        // it.
        state.SetProxyCredentials(user, password);
        pf::wipeMemory(password.data(), password.size());
        return true;
      });
}

// --- the calls ------------------------------------------------------------------------

ConnectionPtr Authenticate(Transfer::ITransferDetails* details, DoneHandler done,
                           ErrorHandler error) {
  // Takes the shortest way in: a token with more than an hour left is used as it is, an older one
  // is refreshed, and with none, or one of another owner, a full sign-in follows.
  std::string token = bagString(details, Transfer::akAuthToken);
  // A token stands only for the account and service it was issued by.
  if (!token.empty() && bagString(details, Transfer::akAuthTokenOwner) != tokenOwner(details))
    token.clear();
  ConnectionPtr connection = newConnection();
  if (!token.empty()) {
    const std::int64_t expiry = leadingNumber(bagString(details, Transfer::akExpiration));
    // The expiry is in milliseconds, the clock in seconds. At clock 1700000000 an expiry of
    // 1700007200000 leaves 7200000 and passes; 1700003600000 leaves exactly 3600000 and is
    // refreshed, as is a missing expiry, which reads as 0.
    if (expiry - tokenClock()() * 1000 > 3600000) {
      // The handler runs before this function returns, and the null result means that no call was
      // needed, not that one failed. Await copes with a null connection.
      done();
      return nullptr;
    }
    connection->GetWorker().Connection().AddSecret(token);
    connection->RefreshAuthentication(
        connection, details, signedIn(details, done, error),
        // A failed refresh is not reported: a full sign-in follows on the same connection.
        [connection, details, done, error](const CSoapException&, Transfer::ITransferDetails*) {
          connection->Authenticate(connection, details, signedIn(details, done, error), error);
        });
    return connection;
  }
  connection->Authenticate(connection, details, signedIn(details, done, error), error);
  return connection;
}

ConnectionPtr RefreshAuthentication(Transfer::ITransferDetails* details, DoneHandler done,
                                    ErrorHandler error) {
  // Goes to the service however long the token still has, without the expiry check Authenticate
  // makes.
  ConnectionPtr connection = newConnection();
  connection->RefreshAuthentication(connection, details, signedIn(details, done, error), error);
  return connection;
}

ConnectionPtr AddCitations(Transfer::ITransferDetails* details, DoneHandler done,
                           ErrorHandler error) {
  ConnectionPtr connection = newConnection();
  connection->AddCitations(
      connection, details, [done](const value&) { done(); }, error);
  return connection;
}

ConnectionPtr GetRequestID(Transfer::ITransferDetails* details, DoneHandler done,
                           ErrorHandler error) {
  ConnectionPtr connection = newConnection();
  connection->GetRequestID(
      connection, details,
      [details, done](const value& response) {
        // Stored before done() runs, so whoever waits on the handler finds the ID in the bag.
        details->SetInfo(Transfer::akRequestID, ValueText(ResultOf(response)).c_str());
        done();
      },
      error);
  return connection;
}

bool AuthenticateComplete(const value& response, Transfer::ITransferDetails* details) {
  const value* result = ResultOf(response);
  const value* token = result ? Member(*result, "authenticationToken") : nullptr;
  const value* expiry = result ? Member(*result, "expiration") : nullptr;
  // Both members are checked before the bag is touched, so a refused answer leaves the earlier
  // entries in place. A JSON null token fails is_string, and an expiration sent as text fails
  // is_number.
  if (!token || !token->is_string() || token->get<std::string>().empty() || !expiry ||
      !expiry->is_number())
    return false;
  details->SetInfo(Transfer::akExpiration, ValueText(expiry).c_str());
  details->SetInfo(Transfer::akAuthToken, ValueText(token).c_str());
  // Taken from the user and server now in the bag; changing either later makes Authenticate drop
  // the token.
  details->SetInfo(Transfer::akAuthTokenOwner, tokenOwner(details).c_str());
  return true;
}

// Returns the transfer error for a failed call and leaves the text to show in the bag, if there is
// one. Codes not listed give errSync, with their number in the message.
std::int32_t TranslateSoapException(const CSoapException& error,
                                    Transfer::ITransferDetails* details) {
  std::string message;
  std::int32_t result = Transfer::errSync;
  switch (const std::int32_t code = error.GetErrorCode()) {
    case SoapError::kEndOfFile:
    case SoapError::kClientFault:
    case SoapError::kTagMismatch:
    case SoapError::kTcpError:
    case SoapError::kHttpError:
      message = std::string("Refloom could not connect to the online service.\n\n") +
                "This may be due to a temporary Internet or Server error. Please try again.";
      result = Transfer::errConnect;
      break;
    case SoapError::kNoMethod:
    case SoapError::kVersionMismatch:
      message = std::string("The online service is unavailable.\n\n") +
                "This online service or feature is not yet publicly available.\n\nPlease try "
                "again later when it is.";
      result = Transfer::errUnavailable;
      break;
    case SoapError::kFault:
      message = error.GetDescription();
      if (details) details->SetInfo(Transfer::akErrorCode, error.GetFaultCode().c_str());
      result = error.GetFaultCode() == "Server.AuthenticationToken.invalidUserCredentials"
                   ? Transfer::errRegistration
                   : Transfer::errSync;
      break;
    case SoapError::kCancelled:
      // The message stays empty, and storing it below replaces any text of an earlier failure.
      result = Transfer::errCancelled;
      break;
    default:
      message = "An error has occurred while communicating with the Refloom server. (" +
                std::to_string(code) + ")\n\n" +
                "Consult Refloom documentation or Help for more information.";
      break;
  }
  if (details) details->SetInfo(Transfer::akMessage, message.c_str());
  return result;
}

// --- waiting --------------------------------------------------------------------------

AwaitSynchronouslyHandler::AwaitSynchronouslyHandler(HVServices::IProgress* progress,
                                                     const wchar_t* status)
    : m_progress(progress), m_state(std::make_shared<State>()) {
  if (m_progress) m_progress->BeginProgress(0, 0, status);
  // The handlers hold the state and not this object, so one that runs after the object is gone
  // still writes to live memory. The state is 0 while waiting, 1 when done and 2 when failed with
  // a code.
  std::shared_ptr<State> state = m_state;
  completionHandler = [state] { state->state = 1; };
  errorHandler = [state](const CSoapException& error, Transfer::ITransferDetails* details) {
    state->code = TranslateSoapException(error, details);
    state->state = 2;
  };
}

bool AwaitSynchronouslyHandler::handleEvents() {
  const bool goOn = !m_progress || m_progress->CheckProgress();
  // The call's handlers come back on the main queue: they run here. With nothing to run
  // the wait yields rather than spins.
  if (!pf::dispatch::main().drain()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return goOn;
}

// Blocks until a handler has reported, then returns, throws the translated error, or throws
// errCancelled after a cancel. On the main thread it has to run the queue itself, or a proxy
// prompt dispatched there by the worker would wait for this thread.
void AwaitSynchronouslyHandler::Await(const ConnectionPtr& connection) {
  const auto finish = [this] {
    if (m_progress) (void)m_progress->EndProgress();
  };
  for (;;) {
    const bool goOn = handleEvents();
    // The result is looked at before goOn, so a call that finished in the same turn as the
    // person's cancel still counts.
    if (m_state->state == 1) return finish();
    if (m_state->state == 2) {
      finish();
      throw static_cast<Transfer::error>(m_state->code);
    }
    if (!goOn) break;
  }
  // Closing does not finish the wait: the loop below goes on until the handler has run, as the
  // call still holds the caller's bag by raw pointer.
  if (connection) connection->GetWorker().CloseConnection();
  while (m_state->state == 0)
    handleEvents();
  finish();
  throw Transfer::errCancelled;
}

// --- the blocking steps ---------------------------------------------------------------

bool VFHelper::init_settings(Ovalith::CBasePtr<Transfer::ITransferDetails>& details) {
  details = Ovalith::CBasePtr<Transfer::ITransferDetails>(
      Transfer::ITransferDetailsImp::CreateInstance());
  return static_cast<bool>(details);
}

void VFHelper::do_authorize(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  authenticate(details, progress);
}

void VFHelper::authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  if (!details) throw Transfer::errNoSuchKey;
  const ClientSettings settings = ClientSettings::Current();
  std::string server;
  if (settings.jsonServer)
    server = settings.jsonServer();
  else if (const std::wstring* set = CSiteSettings::Shared().Find(kJsonServerSetting))
    server = pf::wideToUtf8Replacing(*set);
  // Stored before signing in, as tokenOwner reads this address from the bag. The query begun here
  // lets the token follow with an ampersand: server S, client C and token T end as
  // S?clientid=C&authToken=T.
  server += std::string("?clientid=") + kClientId;
  Transfer::ThrowOnError(details->SetInfo(Transfer::akJSONServer, server.c_str()));
  if (settings.signsIn) {
    AwaitSynchronouslyHandler handler(progress, L"Authorizing...");
    ConnectionPtr connection =
        Authenticate(details, handler.completionHandler, handler.errorHandler);
    // Throws when the sign-in fails or is cancelled, so no service address is then built from an
    // old token.
    handler.Await(connection);
  }
  std::string jsonServer;
  std::string token;
  Transfer::ThrowOnError(Transfer::GetString(*details, Transfer::akJSONServer, jsonServer));
  Transfer::ThrowOnError(Transfer::GetString(*details, Transfer::akAuthToken, token));
  const std::string service = jsonServer + "&authToken=" + token;
  Transfer::ThrowOnError(details->SetInfo(Transfer::akServiceURL, service.c_str()));
}

void VFHelper::add_citations(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  AwaitSynchronouslyHandler handler(progress, L"Adding Citations...");
  // The temporary connection lives until Await returns, which covers the whole call.
  handler.Await(AddCitations(details, handler.completionHandler, handler.errorHandler));
}

void VFHelper::get_request_id(Transfer::ITransferDetails* details,
                              HVServices::IProgress* progress) {
  AwaitSynchronouslyHandler handler(progress, L"Retrieving Account Information...");
  // On return the ID is in the bag under akRequestID; a failure or a cancel leaves by exception.
  handler.Await(GetRequestID(details, handler.completionHandler, handler.errorHandler));
}

}  // namespace Venuefit
