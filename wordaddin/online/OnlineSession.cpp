/*
 * Makes calls to the online library look synchronous while the network work runs on a background
 * queue. CSoapServer passes an operation to the proxy on the main thread; the proxy signs in first
 * where the operation needs it, then queues the matching Do method of the worker. The worker's
 * answer or failure returns over the main queue to the closures of AwaitSynchronouslyHandler, and
 * the waiting code drains that queue itself, so the wait belongs on the main thread. CSoapServer
 * objects share one server object with its connection, user name and password; one must be
 * constructed before an operation runs, and again after Terminate.
 */
#include "wordaddin/online/OnlineSession.h"

#include <stdsoap2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "formats/webcall/CSiteSettings.h"
#include "formats/webcall/SoapRuntime.h"
#include "formats/wt/AddinPrefs.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/XML-Lite/CElementCollection.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/Dispatch.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"
#include "pf/Workspace.h"
#include "wordaddin/document/WTProgress.h"
#include "wordaddin/online/HttpRetrieval.h"
#include "wordaddin/online/OnlineCalls.h"

namespace WT {

namespace {

using OnlineServer = WebCall::TSoapServer<CPenwiseSoapProxy, CPenwiseSoapWorker>;

// Handed out by reference so that the CSoapServer constructor can fill it and Terminate can empty
// it. It is null before the first and after the second.
std::unique_ptr<OnlineServer>& soapServerImp() {
  static std::unique_ptr<OnlineServer> g_soapServerImp;
  return g_soapServerImp;
}

// Status number to the string id of its text.
const std::map<std::int32_t, unsigned>& statusTable() {
  // Several numbers may share a text: 8 and 9 both give 25092, 3 and 12 both give 25094.
  static const std::map<std::int32_t, unsigned> table = {
      {2, 25088},  {5, 25089}, {6, 25090},  {7, 25091},  {8, 25092}, {9, 25092},
      {10, 25093}, {3, 25094}, {12, 25094}, {14, 25086}, {15, 25087}};
  return table;
}

// Returned by reference so that SetClock can replace it; GetOutputStyles reads the time through
// it.
std::function<std::time_t()>& styleClock() {
  static std::function<std::time_t()> clock = [] { return std::time(nullptr); };
  return clock;
}

std::string utf8(const std::wstring& text) {
  return pf::wideToUtf8Replacing(text);
}

// The bytes are overwritten before clear(), which only sets the length to 0 and would leave the
// old characters in the buffer.
void wipe(std::string& text) {
  pf::wipeMemory(text.data(), text.size());
  text.clear();
}

// Orders by bytes with only A to Z folded to lower case, so "apa" comes before "Chicago", although
// "C" (67) is below "a" (97). Texts that differ only in ASCII case count as equal. The comparison
// is unsigned, so the bytes of non-ASCII UTF-8 characters sort after ASCII instead of before it as
// negative chars.
bool less_than(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

// Every byte outside the URL-query set (unreserved characters, the sub-delimiters, ":",
// "@", "/", "?") as %XX; an escape already made stays as it is.
std::string queryEncodedKeepingEscapes(const std::string& text) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A "%" counts as an escape only with two hex digits after it: "a b%20c%" becomes
    // "a%20b%20c%25". The digits of a kept escape need no special case, as they are unreserved and
    // pass the encoder unchanged.
    const bool escape =
        text[at] == '%' && at + 2 < text.size() && hex(text[at + 1]) && hex(text[at + 2]);
    if (escape)
      out += text[at];
    else
      out += pf::Url::percentEncode(std::string_view(&text[at], 1), "!$&'()*+,;=:@/?");
  }
  return out;
}

// The site setting "settings.web.enable-logs", off unless the site's file turns it on.
constexpr int kOnlineLogsSetting = 13;

bool OnlineLogsEnabled() {
  // A missing setting gives null and means off. The comparison is exact, so "True" or "ON" leaves
  // the logs off too.
  const std::wstring* text = CSiteSettings::Shared().Find(kOnlineLogsSetting);
  return text && (*text == L"1" || *text == L"true" || *text == L"on");
}

}  // namespace

// --- progress ---------------------------------------------------------------------------

ISoapProgress* ISoapProgress::CreateInstance(void* /*context*/) {
  // The new object has a count of 0, so the caller must AddRef before it calls Release. A Release
  // without it takes the count to -1, never meets 0 and leaves the object and its meter alive.
  return new CSoapProgress();
}

CSoapProgress::CSoapProgress() {
  WTProgress::EnableMeter(1, 0);
  WTProgress::SetIndeterminate(1);
}

CSoapProgress::~CSoapProgress() {
  WTProgress::DisableMeter();
}

// The count is kept in a local because the member is gone once the object has deleted itself.
long CSoapProgress::Release() {
  const long left = --m_references;
  if (left == 0) delete this;
  return left;
}

// A number without a row leaves the message on the meter as it is.
void CSoapProgress::SetStatusMessage(std::int32_t status) {
  const auto row = statusTable().find(status);
  if (row != statusTable().end()) WTProgress::SetMessage(row->second);
}

bool CSoapProgress::HandleEvents() {
  // The wish to stop is read before the queue is drained, so an answer that is already waiting is
  // still delivered in the same round. Await relies on this to tell a finished call from a
  // cancelled one.
  const bool goOn = WTProgress::PumpMessages();
  // The call's answers come back on the main queue: they run here. With nothing to run the
  // wait yields rather than spins.
  if (!pf::dispatch::main().drain()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return goOn;
}

}  // namespace WT

namespace WT {

// --- the proxy --------------------------------------------------------------------------

CPenwiseSoapProxy::~CPenwiseSoapProxy() {
  // The string's own destructor frees its buffer without overwriting it.
  wipePassword();
}

void CPenwiseSoapProxy::wipePassword() {
  wipe(m_password);
}

// Refreshes the credentials from the preferences, then asks the server in the background. With
// stored credentials the preferences win on each call. Without them, a different non-empty address
// replaces the user and drops the password, which belonged to the previous one; an empty address
// leaves a name and password typed in the dialog untouched.
void CPenwiseSoapProxy::IsSessionUserActive(SoapCompletion<int> done, SoapErrorHandler error) {
  OnlineAccountPrefs account;
  const std::string email = utf8(static_cast<const wchar_t*>(account.EmailAddress));
  if (static_cast<bool>(account.UserCredentials)) {
    m_userName = email;
    std::wstring stored = account.LoadPassword();
    wipePassword();
    m_password = utf8(stored);
    // The size is given in bytes: with a 4-byte wchar_t, a password of 8 characters needs 32.
    pf::wipeMemory(stored.data(), stored.size() * sizeof(wchar_t));
  } else if (!email.empty() && email != m_userName) {
    m_userName = email;
    wipePassword();
  }
  CPenwiseSoapWorker* worker = m_pWorker;
  // Copied on the main thread, so the background task does not read the proxy's field while a
  // later sign-in changes it.
  const std::string user = m_userName;
  DispatchAsyncTask([worker, user, done, error] {
    worker->CallSoapFunction([&] { worker->DoIsSessionUserActive(user, done); }, error);
  });
}

// Asks whether the session is active and, on a failure that can be cured, cures it and asks again.
// With reuse true, known credentials are first tried silently: failure, Authorize, then a second
// question with reuse false. If that fails for authorization again, the dialog appears instead of
// the same password being sent forever.
void CPenwiseSoapProxy::IsAuthenticated(bool reuse, SoapDone done, SoapErrorHandler error) {
  IsSessionUserActive(
      [done, error](const int& active) {
        // An answer of 0 is a successful call about an inactive user. It goes straight to the
        // caller's error handler and starts no sign-in.
        if (active)
          done();
        else
          error(CSoapException(SoapError::kInactiveUser, "", ""));
      },
      [this, reuse, done, error](const CSoapException& failure) {
        if (ProcessAuthenticationException(reuse, failure)) {
          // The page that Authorize returns is ignored; whether the sign-in worked is learned by
          // asking for the session again.
          Authorize(
              [this, done, error](const std::string&) { IsAuthenticated(false, done, error); },
              error);
        } else if (ProcessProxyServerException(failure)) {
          IsAuthenticated(false, done, error);
        } else {
          error(failure);
        }
      });
}

// Returns true when there are credentials worth trying, either those already held or those just
// typed, and false when the error is of another kind or the dialog was not accepted. It runs a
// modal dialog, so it belongs on the main thread.
bool CPenwiseSoapProxy::ProcessAuthenticationException(bool reuse, const CSoapException& error) {
  if (!error.IsAuthorizationFailure()) return false;
  if (!m_userName.empty() && !m_password.empty() && reuse) return true;
  OnlineAccountPrefs account;
  const bool remembered = static_cast<bool>(account.UserCredentials);
  CocoaDialogs::CLoginDlg dialog(pf::utf8ToWideReplacing(m_userName),
                                 pf::utf8ToWideReplacing(m_password), remembered);
  const int answer = dialog.DoModal();
  const auto forget = [&dialog] {
    pf::wipeMemory(dialog.m_password.data(), dialog.m_password.size() * sizeof(wchar_t));
  };
  // Any answer but 1001 changes neither the held credentials nor the preferences; IsAuthenticated
  // then reports the original failure unless the proxy server check takes it up.
  if (answer != 1001) {
    forget();
    return false;
  }
  m_userName = utf8(dialog.m_user);
  wipePassword();
  m_password = utf8(dialog.m_password);
  const bool remember = dialog.m_remember;
  const std::wstring storedEmail = static_cast<const wchar_t*>(account.EmailAddress);
  // What is stored here must agree with what IsSessionUserActive reads on the retry. If the stored
  // address already equals the typed user, it can stay, as it does not displace the password in
  // memory. Otherwise an unremembered sign-in empties the address and the flag, so that the old
  // account is not loaded over the one just typed. A remembered sign-in stores the new values,
  // which the retry loads again.
  if (!remembered && !remember && storedEmail == dialog.m_user) {
    account.SavePassword(std::wstring());
  } else {
    account.EmailAddress = remember ? dialog.m_user.c_str() : L"";
    account.UserCredentials = remember;
    if (remember) account.SavePassword(dialog.m_password);
  }
  forget();
  return true;
}

// True means that new proxy credentials are set on the connection and the call is worth repeating.
// IsAuthenticated repeats as long as this holds, so a false from GetProxyServerCredentials is what
// ends the retries.
bool CPenwiseSoapProxy::ProcessProxyServerException(const CSoapException& error) {
  if (!IsProxyServerCredentialsError(error)) return false;
  // No call is under way on the connection while its handlers run on the main thread.
  COnlineCallState& state = m_pWorker->Connection().State();
  std::string user;
  std::string password;
  if (!GetProxyServerCredentials(state.proxy.Server(), user, password)) return false;
  state.SetProxyCredentials(user, password);
  wipe(password);
  return true;
}

// Goes without a sign-in, unlike the operations that pass through signedIn. The progress object
// serves only to set the message: it is deleted by the Release below, possibly before the task has
// run, and so the task must not capture it.
void CPenwiseSoapProxy::ApplicationUrl(SoapCompletion<std::string> done, SoapErrorHandler error) {
  ISoapProgress* progress = ISoapProgress::CreateInstance(nullptr);
  progress->AddRef();
  progress->SetStatusMessage(2);
  CPenwiseSoapWorker* worker = m_pWorker;
  DispatchAsyncTask([worker, done, error] {
    worker->CallSoapFunction([&] { worker->DoApplicationUrl(done); }, error);
  });
  progress->Release();
}

void CPenwiseSoapProxy::Authorize(SoapCompletion<std::string> done, SoapErrorHandler error) {
  CPenwiseSoapWorker* worker = m_pWorker;
  // The secrets travel to the worker in its closure; the closure's copies go with it.
  auto credentials = std::make_shared<std::pair<std::string, std::string>>(m_userName, m_password);
  DispatchAsyncTask([worker, credentials, done, error] {
    worker->CallSoapFunction(
        [&] { worker->DoAuthorize(credentials->first, credentials->second, done); }, error);
    wipe(credentials->second);
  });
}

void CPenwiseSoapProxy::HelpUrl(const std::string& topic, SoapCompletion<std::string> done,
                                SoapErrorHandler error) {
  ISoapProgress* progress = ISoapProgress::CreateInstance(nullptr);
  progress->AddRef();
  progress->SetStatusMessage(5);
  CPenwiseSoapWorker* worker = m_pWorker;
  DispatchAsyncTask([worker, topic, done, error] {
    worker->CallSoapFunction([&] { worker->DoHelpUrl(topic, done); }, error);
  });
  progress->Release();
}

// The common path of the operations that need a session. A status of 0 sets no message, as
// GetSessionID does. The error handler serves both stages, so the caller hears of a failed sign-in
// and of a failed call in the same way.
void CPenwiseSoapProxy::signedIn(std::int32_t status, std::function<void(CPenwiseSoapWorker&)> work,
                                 SoapErrorHandler error) {
  ISoapProgress* progress = ISoapProgress::CreateInstance(nullptr);
  progress->AddRef();
  if (status) progress->SetStatusMessage(status);
  CPenwiseSoapWorker* worker = m_pWorker;
  IsAuthenticated(
      true,
      [worker, work, error] {
        // The sign-in's completion runs on the main queue, so the work needs a task of its own to
        // get back to the background.
        DispatchAsyncTask(
            [worker, work, error] { worker->CallSoapFunction([&] { work(*worker); }, error); });
      },
      error);
  progress->Release();
}

void CPenwiseSoapProxy::GetOutputStyles(SoapCompletion<StringList> done, SoapErrorHandler error) {
  signedIn(
      6, [done](CPenwiseSoapWorker& worker) { worker.DoGetOutputStyles(done); }, error);
}

void CPenwiseSoapProxy::FormatBibliography(const std::string& request,
                                           SoapCompletion<std::string> done,
                                           SoapErrorHandler error) {
  signedIn(
      7,
      [request, done](CPenwiseSoapWorker& worker) { worker.DoFormatBibliography(request, done); },
      error);
}

void CPenwiseSoapProxy::SearchLibrary(const std::string& query, SoapCompletion<std::string> done,
                                      SoapErrorHandler error) {
  signedIn(
      8, [query, done](CPenwiseSoapWorker& worker) { worker.DoSearchLibrary(query, done); }, error);
}

void CPenwiseSoapProxy::SearchSharedGroups(const std::string& query,
                                           SoapCompletion<std::string> done,
                                           SoapErrorHandler error) {
  signedIn(
      9, [query, done](CPenwiseSoapWorker& worker) { worker.DoSearchSharedGroups(query, done); },
      error);
}

void CPenwiseSoapProxy::ImportEmbeddedLibrary(const std::string& data, SoapCompletion<int> done,
                                              SoapErrorHandler error) {
  signedIn(
      10, [data, done](CPenwiseSoapWorker& worker) { worker.DoImportEmbeddedLibrary(data, done); },
      error);
}

void CPenwiseSoapProxy::GetSessionID(SoapCompletion<std::string> done, SoapErrorHandler error) {
  signedIn(
      0, [done](CPenwiseSoapWorker& worker) { worker.DoGetSessionID(done); }, error);
}

// --- the worker -------------------------------------------------------------------------

CPenwiseSoapWorker::~CPenwiseSoapWorker() = default;

// A null or empty part adds nothing, not even the separator. For example, "A" followed by a part
// of b, backslash, n, c gives A, two carriage returns, b, two carriage returns, c.
void AppendOptionElement(std::string& text, const char* part) {
  if (!part || !*part) return;
  if (!text.empty()) text += "\r\r";
  std::string copy(part);
  // Starting the search over after each replacement comes to an end because the inserted text
  // holds no backslash.
  for (std::size_t at = copy.find("\\n"); at != std::string::npos; at = copy.find("\\n"))
    copy.replace(at, 2, "\r\r");
  text += copy;
}

void CPenwiseSoapWorker::FailSoapError(int code) {
  m_connection.State().Trace(code == SoapError::kNone ? std::string("Done")
                                                      : "Failed with code " + std::to_string(code) +
                                                            (IsCancelled() ? " (cancelled)" : ""));
  // A request whose whole answer came is done, whenever the cancel came.
  if (code == SoapError::kNone) return;
  struct soap* soap = m_connection.soap;
  std::string faultCode;
  std::string description;
  // Only a fault carries texts from the server, and a cancelled call is reported without them. The
  // library returns pointers to its own fields, so both the pointer and the text behind it are
  // checked for null, and the text is copied.
  if (code == SoapError::kFault && soap && !IsCancelled()) {
    const char** faultCodeText = soap_faultcode(soap);
    AppendOptionElement(faultCode, faultCodeText ? *faultCodeText : nullptr);
    const char** faultString = soap_faultstring(soap);
    AppendOptionElement(description, faultString ? *faultString : nullptr);
    // A SOAP 1.2 fault's reason is its fault string here: the library reads it there.
  }
  CAsyncSoapWorker::FailSoapError(code, faultCode.c_str(), description.c_str());
}

// Gives an empty text when the description has no such address; DoInitEndPoint turns that into
// kNoEndpoint.
std::string CPenwiseSoapWorker::ParseEndPoint(const std::string& wsdl) {
  // Data, attributes and ids; external entities stay off for a document off the network.
  Ovalith::CXMLTree tree(
      wsdl.data(), wsdl.size(),
      static_cast<Ovalith::XML_OPTS>(Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES |
                                     Ovalith::XML_OPT_IDS));
  if (!tree.set_query(L"wsdl:definitions.wsdl:service.wsdl:port.wsdlsoap:address/location"))
    return {};
  // The first port's address only: joined, several would make one address of many lines.
  Ovalith::CElementCollection locations;
  if (!tree.get_collection(locations, true)) return {};
  return utf8(locations[0].content());
}

// Finds the service address once per server: it returns at once while the preference is unchanged
// and an end point is known. Otherwise it fetches the description, takes the address from it and
// checks that address against the server. The failures throw.
void CPenwiseSoapWorker::DoInitEndPoint() {
  OnlineAccountPrefs account;
  const std::string server = utf8(static_cast<const wchar_t*>(account.ServerAddress));
  if (server == m_connection.m_serverAddress && !m_connection.m_endPoint.empty()) return;
  m_connection.m_serverAddress = server;
  // Cleared before the fetch: if a later step throws, the server address already matches the
  // preference, and only the empty end point makes the next call try again.
  m_connection.SetEndPoint({});
  std::string address;
  if (!GetWSDLAddress(server, address, szWsdlPath))
    ::FailSoapError(SoapError::kUntrustedAddress, "", "");
  std::string wsdl;
  // The member function throws on a nonzero code from the request; the "::" calls around it report
  // failures that this code finds itself, such as a successful answer with an empty body.
  FailSoapError(_http_get(m_connection.soap, address, wsdl));
  if (wsdl.empty()) ::FailSoapError(SoapError::kNoEndpoint, "", "");
  const std::string endPoint = ParseEndPoint(wsdl);
  if (endPoint.empty()) ::FailSoapError(SoapError::kNoEndpoint, "", "");
  // The description comes off the network: the session and the account go only where the
  // preferences point.
  if (!IsServiceAddress(endPoint, server)) ::FailSoapError(SoapError::kUntrustedAddress, "", "");
  m_connection.SetEndPoint(endPoint);
}

void CPenwiseSoapWorker::DoIsSessionUserActive(const std::string& user,
                                               const SoapCompletion<int>& done) {
  DoInitEndPoint();
  int active = 0;
  FailSoapError(m_connection.ns1__IsSessionUserActive(szVersion, user, active));
  // The completion is captured by copy, as the reference belongs to a task that may be gone when
  // the main queue runs this. The same holds for the other Do methods.
  DispatchTaskResponse([done, active] { done(active); });
}

void CPenwiseSoapWorker::DoApplicationUrl(const SoapCompletion<std::string>& done) {
  DoInitEndPoint();
  std::string url;
  struct soap* soap = m_connection.soap;
  FailSoapError(soap ? soap_call_ns1__ApplicationUrl(soap, m_connection.soap_endpoint, nullptr, url)
                     : SoapError::kNoContext);
  DispatchTaskResponse([done, url] { done(url); });
}

// Asks the service for the application's address, then posts the sign-in form there. That address
// also comes off the network, so it is checked against the server before the password is put into
// a form.
void CPenwiseSoapWorker::DoAuthorize(const std::string& user, const std::string& password,
                                     const SoapCompletion<std::string>& done) {
  DoInitEndPoint();
  struct soap* soap = m_connection.soap;
  std::string url;
  // A null context becomes kNoContext and throws here, so the post below has a context to work
  // with.
  FailSoapError(soap ? soap_call_ns1__ApplicationUrl(soap, m_connection.soap_endpoint, nullptr, url)
                     : SoapError::kNoContext);
  if (!IsServiceAddress(url, m_connection.m_serverAddress))
    ::FailSoapError(SoapError::kUntrustedAddress, "", "");
  // The credentials travel in the body, never in an address that logs, proxies and the
  // server's history keep.
  std::string encodedPassword = EncodeURLSegment(password);
  m_connection.AddSecret(encodedPassword);
  std::string form =
      "func=slogin&username=" + EncodeURLSegment(user) + "&password=" + encodedPassword;
  std::string page;
  int code = 0;
  // The form and the encoded password are wiped on both ways out. FailSoapError comes after the
  // wipes because it throws on a nonzero code and would skip them.
  try {
    code = _http_post_form(soap, url, form, page);
  } catch (...) {
    wipe(form);
    wipe(encodedPassword);
    throw;
  }
  wipe(form);
  wipe(encodedPassword);
  FailSoapError(code);
  DispatchTaskResponse([done, page] { done(page); });
}

void CPenwiseSoapWorker::DoHelpUrl(const std::string& /*topic*/,
                                   const SoapCompletion<std::string>& done) {
  DoInitEndPoint();
  struct soap* soap = m_connection.soap;
  std::string url;
  FailSoapError(soap ? soap_call_ns1__HelpUrl(soap, m_connection.soap_endpoint, nullptr,
                                              {szVersion, "1"}, url)
                     : SoapError::kNoContext);
  DispatchTaskResponse([done, url] { done(url); });
}

// Does not look up the end point itself: signedIn has run DoIsSessionUserActive before it, which
// did. The later Do methods, from the bibliography to the session id, depend on the same order.
void CPenwiseSoapWorker::DoGetOutputStyles(const SoapCompletion<StringList>& done) {
  StringList styles;
  FailSoapError(m_connection.ns1__GetOutputStyles(szVersion, styles));
  DispatchTaskResponse([done, styles] { done(styles); });
}

void CPenwiseSoapWorker::DoFormatBibliography(const std::string& request,
                                              const SoapCompletion<std::string>& done) {
  std::string result;
  FailSoapError(m_connection.ns1__FormatBibliography(szVersion, request, result));
  DispatchTaskResponse([done, result] { done(result); });
}

void CPenwiseSoapWorker::DoSearchLibrary(const std::string& query,
                                         const SoapCompletion<std::string>& done) {
  std::string result;
  // The two searches are one remote operation; this argument is 0 here and 1 in
  // DoSearchSharedGroups.
  FailSoapError(m_connection.ns1__SearchLibrary(szVersion, query, 0, result));
  DispatchTaskResponse([done, result] { done(result); });
}

void CPenwiseSoapWorker::DoSearchSharedGroups(const std::string& query,
                                              const SoapCompletion<std::string>& done) {
  std::string result;
  FailSoapError(m_connection.ns1__SearchLibrary(szVersion, query, 1, result));
  DispatchTaskResponse([done, result] { done(result); });
}

void CPenwiseSoapWorker::DoImportEmbeddedLibrary(const std::string& data,
                                                 const SoapCompletion<int>& done) {
  int result = 0;
  FailSoapError(m_connection.ns1__ExportEmbeddedLibrary(szVersion, data, result));
  DispatchTaskResponse([done, result] { done(result); });
}

void CPenwiseSoapWorker::DoGetSessionID(const SoapCompletion<std::string>& done) {
  // Without a session cookie there is no session to name: an empty text.
  const std::string session = m_connection.SessionId();
  DispatchTaskResponse([done, session] { done(session); });
}

// --- waiting ------------------------------------------------------------------------------

AwaitSynchronouslyHandler::AwaitSynchronouslyHandler()
    : m_shared(std::make_shared<Shared>()), m_progress(ISoapProgress::CreateInstance(nullptr)) {
  m_progress->AddRef();
  std::shared_ptr<Shared> shared = m_shared;
  completionHandler = [shared] { shared->status = 1; };
  errorHandler = [shared](const CSoapException& error) {
    // The error is stored before the status, so whoever sees 2 finds the failure complete.
    shared->error = error;
    shared->status = 2;
  };
}

AwaitSynchronouslyHandler::~AwaitSynchronouslyHandler() {
  m_progress->Release();
}

// Runs the event loop until a handler has set the status: 1 returns, 2 throws the stored failure.
// When the user stops, the connection is closed, but the wait goes on until the call has ended.
void AwaitSynchronouslyHandler::Await(OnlineServer& server) {
  for (;;) {
    if (!m_progress->HandleEvents()) break;
    if (m_shared->status == 1) return;
    if (m_shared->status == 2) onSoapStatusFault();
  }
  server.GetWorker().CloseConnection();
  // Leaving while the status is still 0 would be wrong: the completion closures refer to a result
  // on the caller's stack, which must outlive them. Further wishes to stop are ignored here.
  while (m_shared->status == 0)
    m_progress->HandleEvents();
  // The call may have ended before the cancel reached it: what happened is reported, so that
  // a call that did its work (records added, say) is not taken for undone and repeated.
  if (m_shared->status == 1) return;
  if (m_shared->error.GetErrorCode() == SoapError::kCancelled) onSoapStatusCancelled();
  onSoapStatusFault();
}

void AwaitSynchronouslyHandler::onSoapStatusCancelled() {
  throw CSoapException(SoapError::kCancelled, "", "");
}

void AwaitSynchronouslyHandler::onSoapStatusFault() {
  throw CSoapException(m_shared->error);
}

// --- the facade ---------------------------------------------------------------------------

namespace {

// One waited call: the proxy operation is started with the handler's closures, then awaited.
template <class Start>
void waitedCall(Start start) {
  OnlineServer& server = *soapServerImp();
  AwaitSynchronouslyHandler handler;
  // Cleared before the start, because FailSoapError asks IsCancelled and a cancel left from an
  // earlier wait would count against this call.
  server.GetWorker().ClearCancelled();
  start(server, handler);
  handler.Await(server);
}

}  // namespace

CSoapServer::CSoapServer() {
  // Later objects share the first one's server and so its signed-in user. If the check below
  // throws, the pointer stays null and the next construction checks again.
  if (soapServerImp()) return;
  // The SOAP library, loaded at its first call, binds to hooks the program (or the add-in's
  // module) exports. Where it could not reach them, the online source fails with a message
  // rather than the process at that first call.
  if (!SoapRuntime::HooksVisible()) throw CSoapException(SoapError::kNoContext, "", "");
  // The connection keeps its logs while the site settings ask for them.
  if (OnlineLogsEnabled()) {
    OnlineTransportOptions options = OnlineTransportOptions::Current();
    options.logFolder = OnlineTransportOptions::DefaultLogFolder();
    OnlineTransportOptions::Install(options);
  }
  soapServerImp() = std::make_unique<OnlineServer>();
}

void CSoapServer::Terminate() {
  soapServerImp().reset();
}

// An empty function restores the system clock.
void CSoapServer::SetClock(std::function<std::time_t()> clock) {
  styleClock() = clock ? std::move(clock) : [] { return std::time(nullptr); };
}

// Keeps the sorted list as long as it is used at least every 10 seconds; each successful call
// renews the time. Calls at seconds 100, 108 and 116 share one fetch, a call at 126 still does (10
// is not more than 10), but one at 137 fetches again. An empty list is not kept, so the next call
// asks the server again.
StringList CSoapServer::GetOutputStyles() {
  static StringList outputStyles;
  static std::time_t timeLastAccessed = 0;
  if (styleClock()() - timeLastAccessed > 10) outputStyles.clear();
  if (outputStyles.empty()) {
    waitedCall([](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
      server.GetOutputStyles(
          [done = handler.completionHandler](const StringList& styles) {
            done();
            outputStyles = styles;
            if (outputStyles.size() > 1)
              std::sort(outputStyles.begin(), outputStyles.end(), less_than);
          },
          handler.errorHandler);
    });
  }
  // Read again after the wait, so the time spent on a slow call or in the sign-in dialog does not
  // count against the list's age. A call that throws does not get here.
  timeLastAccessed = styleClock()();
  return outputStyles;
}

std::string CSoapServer::FormatBibliography(const std::string& request) {
  std::string result;
  waitedCall([&](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
    server.FormatBibliography(
        request,
        [done = handler.completionHandler, &result](const std::string& answer) {
          // Setting the status before the result is harmless: both happen in one handler on the
          // main queue, and Await looks at the status only after the drain has returned. The other
          // operations use the same order.
          done();
          result = answer;
        },
        handler.errorHandler);
  });
  return result;
}

std::string CSoapServer::SearchLibrary(const std::string& query) {
  std::string result;
  waitedCall([&](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
    server.SearchLibrary(
        query,
        [done = handler.completionHandler, &result](const std::string& answer) {
          done();
          result = answer;
        },
        handler.errorHandler);
  });
  return result;
}

std::string CSoapServer::SearchSharedGroups(const std::string& query) {
  std::string result;
  waitedCall([&](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
    server.SearchSharedGroups(
        query,
        [done = handler.completionHandler, &result](const std::string& answer) {
          done();
          result = answer;
        },
        handler.errorHandler);
  });
  return result;
}

void CSoapServer::ImportEmbeddedLibrary(const std::string& data) {
  waitedCall([&](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
    server.ImportEmbeddedLibrary(
        data, [done = handler.completionHandler](const int&) { done(); }, handler.errorHandler);
  });
}

void CSoapServer::DisplayHomePage() {
  waitedCall([](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
    server.ApplicationUrl(
        [done = handler.completionHandler](const std::string& url) {
          done();
          OpenURL(pf::utf8ToWideReplacing(url));
        },
        handler.errorHandler);
  });
}

// An empty address from the service leads to the home page instead.
void CSoapServer::DisplayHelpTopic(int topic) {
  bool homePage = false;
  waitedCall([&](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
    server.HelpUrl(
        std::to_string(topic),
        [done = handler.completionHandler, &homePage](const std::string& url) {
          done();
          if (url.empty())
            homePage = true;
          else
            OpenURL(pf::utf8ToWideReplacing(url));
        },
        handler.errorHandler);
  });
  // Done after the first wait has returned: from inside the handler, the second wait would run
  // within the queue drain of the first.
  if (homePage) DisplayHomePage();
}

void CSoapServer::EditReference(const std::string& recordNumber) {
  waitedCall([&](OnlineServer& server, AwaitSynchronouslyHandler& handler) {
    server.ApplicationUrl(
        [done = handler.completionHandler, recordNumber](const std::string& url) {
          done();
          // The address must come without a query of its own, since "?" is added here. Record
          // number 12 gives "?cid=12&SrcApp=PNWS&func=recordLink"; it is encoded so that a special
          // character in it cannot start another parameter.
          OpenURL(pf::utf8ToWideReplacing(url + "?cid=" + EncodeURLSegment(recordNumber) +
                                          "&SrcApp=PNWS&func=recordLink"));
        },
        handler.errorHandler);
  });
}

void CSoapServer::GetConnectionInfo(std::string& serverAddress, std::string& proxyUser) {
  OnlineAccountPrefs account;
  serverAddress = utf8(static_cast<const wchar_t*>(account.ServerAddress));
  // The add-in's connection goes direct: no proxy user.
  proxyUser.clear();
}

// Empty while no server exists; reading the name does not create one.
std::string CSoapServer::UserName() const {
  return soapServerImp() ? soapServerImp()->UserName() : std::string();
}

void OpenURL(const std::wstring& url) {
  const std::string text = pf::wideToUtf8Replacing(url);
  // A complete address is opened as it is: its escapes were made by whoever made it.
  std::optional<pf::Url> parsed = pf::Url::parse(text);
  // Encoding is only the second try, for text that does not parse as it stands, for example
  // because of a space. If it still does not parse, nothing is opened and the caller is not told.
  if (!parsed) parsed = pf::Url::parse(queryEncodedKeepingEscapes(text));
  if (!parsed) return;
  (void)pf::Workspace::shared().openURL(parsed->text());
}

}  // namespace WT
