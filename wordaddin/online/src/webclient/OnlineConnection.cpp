/*
 * Wraps a gSOAP context so that calls to the online services can be cancelled, logged with secrets
 * masked, and tied to a session cookie. The OZWebSoapServer constructor saves the context's own
 * transport functions in m_state, puts the hooks below in their place and makes m_state reachable
 * through the context's user pointer. Each hook finds its state there, does its extra work and
 * passes on to the saved function. The olserver binding forwards its operations to the soap_call
 * functions with the current endpoint. The destructor undoes the hooks before the binding's base
 * destructor frees the context.
 */
#include "wordaddin/online/src/webclient/OnlineConnection.h"

#include <dlfcn.h>
#include <stdsoap2.h>
#include <sys/socket.h>

#include <strings.h>
#include <cstring>
#include <optional>
#include <system_error>

#include "formats/webcall/SoapRuntime.h"
#include "pf/KnownFolder.h"
#include "pf/SecretString.h"
#include "wordaddin/online/src/webclient/JournalMatchingCalls.h"
#include "wordaddin/online/src/webclient/OnlineCalls.h"

namespace WT {

namespace {

// Guards installedOptions(). Being a function-local static, it is constructed at first use, so it
// is ready even for calls made during static initialization.
std::mutex& optionsLock() {
  static std::mutex lock;
  return lock;
}

OnlineTransportOptions& installedOptions() {
  static OnlineTransportOptions options;
  return options;
}

// A time-out in the library's form: whole seconds, or a negative count of microseconds.
int onlineTimeout(double seconds) {
  // Zero tells the library to wait without a limit.
  if (seconds <= 0) return 0;
  // Whole seconds are passed as they are, so 30.0 gives 30; a fraction takes the microsecond form,
  // so 0.5 gives -500000 and 2.5 gives -2500000.
  if (seconds >= 1 && seconds == static_cast<double>(static_cast<int>(seconds)))
    return static_cast<int>(seconds);
  return -static_cast<int>(seconds * 1000000);
}

// A call cancelled before it connected never connects.
int openOnlineSocket(struct soap* soap, const char* endpoint, const char* host, int port) {
  COnlineCallState* state = COnlineCallState::Of(soap);
  if (state->cancelled) {
    soap->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  // Connecting happens without the lock, so that CloseConnection does not have to wait for a slow
  // connect.
  const int socket = state->openSocket(soap, endpoint, host, port);
  std::lock_guard guard(state->socketLock);
  state->socket = socket;
  // Catches a cancel that came during the connect, when CloseConnection found no socket to shut
  // down. It sets the flag before taking the lock, and the socket is stored here before the flag
  // is tested, so one of the two sides sees the other.
  if (state->cancelled && socket >= 0) ::shutdown(socket, SHUT_RDWR);
  return socket;
}

void logBytes(struct soap* soap, std::FILE* file, const char* bytes, std::size_t length) {
  // Masking works on a copy; the bytes that go over the connection stay unchanged.
  const std::string shown = RedactedForLog(soap, std::string(bytes, length));
  std::fwrite(shown.data(), 1, shown.size(), file);
  std::fflush(file);
}

int sendOnlineBytes(struct soap* soap, const char* bytes, std::size_t length) {
  COnlineCallState* state = COnlineCallState::Of(soap);
  // Logged before sending, so the log also shows a request whose sending fails.
  if (state->sentLog) logBytes(soap, state->sentLog, bytes, length);
  return state->sendBytes(soap, bytes, length);
}

std::size_t receiveOnlineBytes(struct soap* soap, char* bytes, std::size_t length) {
  COnlineCallState* state = COnlineCallState::Of(soap);
  const std::size_t received = state->receiveBytes(soap, bytes, length);
  // Only the bytes actually received are logged; a count of 0 leaves nothing to write.
  if (state->receivedLog && received > 0) logBytes(soap, state->receivedLog, bytes, received);
  return received;
}

// Keeps the session cookie the sign-in page sets; every other header goes to the library.
int parseOnlineHeader(struct soap* soap, const char* key, const char* value) {
  COnlineCallState* state = COnlineCallState::Of(soap);
  // The header name matches in any case, but the value must begin with exactly "SID=", so other
  // cookies are passed over.
  if (key && value && !strcasecmp(key, "Set-Cookie") && !std::strncmp(value, "SID=", 4)) {
    std::string session(value + 4);
    // Cuts the cookie's attributes: "SID=abc ; path=/" leaves "abc" once the trailing space is
    // gone. Without a semicolon the whole value is kept.
    session = session.substr(0, session.find(';'));
    while (!session.empty() && session.back() == ' ')
      session.pop_back();
    // The old session's characters are overwritten before the new value replaces them.
    if (!state->sessionId.empty()) pf::wipeMemory(state->sessionId.data(), state->sessionId.size());
    state->sessionId = session;
    // The session joins the secrets so that it is masked in the log even where no "SID=" stands
    // before it. An empty one ends the session: PrepareOnlineRequest then adds no cookie.
    if (!session.empty()) state->secrets.push_back(session);
  }
  return state->parseHeader(soap, key, value);
}

int closeOnlineSocket(struct soap* soap, int socket) {
  COnlineCallState* state = COnlineCallState::Of(soap);
  // The lock is held across the close itself. Otherwise CloseConnection could shut down a
  // descriptor number that had just been closed and given to another connection.
  std::lock_guard guard(state->socketLock);
  if (state->socket == socket) state->socket = -1;
  return state->closeSocket(soap, socket);
}

// "cacerts.pem" among the resources of the bundle that holds this code, when there is one.
std::string bundledCertificates() {
  Dl_info info{};
  // The address of this very function tells dladdr which loaded module to look up, so the path
  // follows the bundle and not the host application.
  if (!dladdr(reinterpret_cast<const void*>(&bundledCertificates), &info) || !info.dli_fname)
    return {};
  std::error_code error;
  const std::filesystem::path file =
      std::filesystem::path(info.dli_fname).parent_path() / "Resources" / "cacerts.pem";
  // The library takes the path in a buffer of 1024 bytes.
  if (!std::filesystem::is_regular_file(file, error) || file.native().size() >= 1024) return {};
  return file.native();
}

}  // namespace

// Hands out a copy, so a later Install changes only the servers constructed after it.
OnlineTransportOptions OnlineTransportOptions::Current() {
  std::lock_guard guard(optionsLock());
  return installedOptions();
}

void OnlineTransportOptions::Install(const OnlineTransportOptions& options) {
  std::lock_guard guard(optionsLock());
  installedOptions() = options;
}

std::filesystem::path OnlineTransportOptions::DefaultLogFolder() {
  const std::optional<std::string> support =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, false);
  if (!support) return {};
  return std::filesystem::path(*support) / "Refloom" / "Logs" / "Refloom Online";
}

std::filesystem::path OnlineTransportOptions::DefaultJournalLogFolder() {
  const std::filesystem::path online = DefaultLogFolder();
  // A sibling of the online log folder; it stays empty when there is no support folder, which
  // means no logging.
  return online.empty() ? online : online.parent_path() / "Refloom Web";
}

void PrepareOnlineRequest(struct soap* soap) {
  COnlineCallState* state = COnlineCallState::Of(soap);
  if (!state || state->sessionId.empty()) return;
  // The library keeps only the pointer, so the text has to live in the state until the request has
  // been sent.
  state->cookieHeader = "Cookie: SID=" + state->sessionId;
  soap->http_extra_header = state->cookieHeader.c_str();
}

std::string RedactedForLog(struct soap* soap, std::string text) {
  // A session cookie and a sign-in password are masked wherever they stand, also before the
  // connection knows them (the answer that sets the cookie is logged as it arrives).
  // The journal-matching service's token travels in its address and its answers, the
  // password as the sign-in's second argument.
  for (const char* key :
       {"SID=", "password=", "authToken=", "\"authenticationToken\":\"", "\"p2\":\""}) {
    const std::size_t keyLength = std::strlen(key);
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      const std::size_t from = at + keyLength;
      // The value runs to the next delimiter or to the end of the text: "password=abc&x=1" becomes
      // "password=********&x=1". An empty value is left alone.
      const std::size_t end = text.find_first_of("; &\r\n\"", from);
      const std::size_t length = (end == std::string::npos ? text.size() : end) - from;
      if (length > 0) text.replace(from, length, "********");
    }
  }
  const COnlineCallState* state = COnlineCallState::Of(soap);
  // Without a state only the keyed values above can be masked, as the known secrets are stored
  // there.
  if (!state) return text;
  // Each search resumes 8 characters on, just past the mask, so that a secret made of asterisks
  // cannot match its own replacement forever.
  for (const std::string& secret : state->secrets)
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 8))
      text.replace(at, secret.size(), "********");
  return text;
}

COnlineCallState* COnlineCallState::Of(struct soap* soap) {
  // Null for a null context and for one whose user pointer is not set. The transport hooks don't
  // test for this, as they are installed only once the pointer is in place.
  return soap ? static_cast<COnlineCallState*>(soap->user) : nullptr;
}

olserverSoapBinding::olserverSoapBinding()
    : soap(SoapRuntime::NewContext(SOAP_IO_DEFAULT, SOAP_IO_DEFAULT)),
      soap_endpoint("https://www.refloom.example/olserver") {}

olserverSoapBinding::~olserverSoapBinding() {
  // The order matters: the C++ objects the context manages go first, then its remaining data, then
  // the context itself.
  if (!soap) return;
  soap_delete(soap, nullptr);
  soap_end(soap);
  soap_free(soap);
}

std::filesystem::path olserverSoapBinding::LogFolder(const OnlineTransportOptions& options) {
  return options.logFolder;
}

// This and the operations below share one pattern: the null action selects the operation's own,
// and without a context the answer is SOAP_EOM with the result untouched.
int olserverSoapBinding::ns1__ApplicationUrl(std::string& url) {
  return soap ? soap_call_ns1__ApplicationUrl(soap, soap_endpoint, nullptr, url) : SOAP_EOM;
}

int olserverSoapBinding::ns1__IsSessionUserActive(const std::string& version,
                                                  const std::string& username, int& isActive) {
  return soap ? soap_call_ns1__IsSessionUserActive(soap, soap_endpoint, nullptr, version, username,
                                                   isActive)
              : SOAP_EOM;
}

int olserverSoapBinding::ns1__HelpUrl(const ArrayOfString& parameters, std::string& url) {
  return soap ? soap_call_ns1__HelpUrl(soap, soap_endpoint, nullptr, parameters, url) : SOAP_EOM;
}

int olserverSoapBinding::ns1__GetOutputStyles(const std::string& version, ArrayOfString& styles) {
  return soap ? soap_call_ns1__GetOutputStyles(soap, soap_endpoint, nullptr, version, styles)
              : SOAP_EOM;
}

int olserverSoapBinding::ns1__SearchLibrary(const std::string& version, const std::string& xml,
                                            int searchOnlyShared, std::string& result) {
  return soap ? soap_call_ns1__SearchLibrary(soap, soap_endpoint, nullptr, version, xml,
                                             searchOnlyShared, result)
              : SOAP_EOM;
}

int olserverSoapBinding::ns1__FormatBibliography(const std::string& version, const std::string& xml,
                                                 std::string& result) {
  return soap
             ? soap_call_ns1__FormatBibliography(soap, soap_endpoint, nullptr, version, xml, result)
             : SOAP_EOM;
}

int olserverSoapBinding::ns1__ExportEmbeddedLibrary(const std::string& version,
                                                    const std::string& xml, int& result) {
  return soap ? soap_call_ns1__ExportEmbeddedLibrary(soap, soap_endpoint, nullptr, version, xml,
                                                     result)
              : SOAP_EOM;
}

int olserverSoapBinding::ns1__CaptureCitations(const std::string& version, const std::string& url,
                                               const std::string& html, const std::string& title,
                                               const std::string& fileURL, ArrayOfString& result) {
  return soap ? soap_call_ns1__CaptureCitations(soap, soap_endpoint, nullptr, version, url, html,
                                                title, fileURL, result)
              : SOAP_EOM;
}

int olserverSoapBinding::ns1__RisImport(const std::string& version, const std::string& data,
                                        const std::string& filter, const std::string& url,
                                        const std::string& fileURL, ArrayOfString& result) {
  return soap ? soap_call_ns1__RisImport(soap, soap_endpoint, nullptr, version, data, filter, url,
                                         fileURL, result)
              : SOAP_EOM;
}

int olserverSoapBinding::ns1__DirectImport(const std::string& version, const std::string& mimeType,
                                           const std::string& data, int length, int& result) {
  return soap ? soap_call_ns1__DirectImport(soap, soap_endpoint, nullptr, version, mimeType, data,
                                            length, result)
              : SOAP_EOM;
}

template <class Binding>
OZWebSoapServer<Binding>::OZWebSoapServer() {
  // The endpoint is a bare pointer into m_endPoint, so the string must live as long as the binding
  // uses it.
  this->soap_endpoint = m_endPoint.c_str();
  struct soap* context = this->soap;
  // No context means no hooks; the destructor makes the same test before it undoes them.
  if (!context) return;
  // A static in a template exists once per instance, so the setup runs once for each binding type,
  // however many servers are created.
  static std::once_flag tlsReady;
  std::call_once(tlsReady, [] { soap_ssl_init(); });

  const OnlineTransportOptions options = OnlineTransportOptions::Current();
  const std::filesystem::path logFolder = Binding::LogFolder(options);
  // An empty folder turns logging off. A folder or file that cannot be created does the same
  // without an error, since the hooks skip a null log.
  if (!logFolder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(logFolder, error);
    m_state.logFolder = logFolder;
    m_state.sentLog = std::fopen((logFolder / "SENT.log").c_str(), "ab");
    m_state.receivedLog = std::fopen((logFolder / "RECV.log").c_str(), "ab");
  }
  // Must be set before a hook can run, as the hooks use the state without a null test. Each
  // library function is saved before it is replaced, or a hook would end up calling itself.
  context->user = &m_state;
  m_state.sendBytes = context->fsend;
  m_state.receiveBytes = context->frecv;
  context->fsend = sendOnlineBytes;
  m_state.parseHeader = context->fparsehdr;
  context->fparsehdr = parseOnlineHeader;
  context->frecv = receiveOnlineBytes;
  m_state.openSocket = context->fopen;
  m_state.closeSocket = context->fclosesocket;
  context->fopen = openOnlineSocket;
  context->fclosesocket = closeOnlineSocket;
  context->connect_timeout = onlineTimeout(options.connectTimeout);
  context->recv_timeout = onlineTimeout(options.receiveTimeout);
  // Makes the library treat strings as UTF-8 in both directions.
  soap_set_imode(context, SOAP_C_UTFSTRING);
  soap_set_omode(context, SOAP_C_UTFSTRING);

  // The service's certificate chain and host name are checked: the password and the session
  // go to no other peer.
  std::string caFile = options.caFile.empty() ? bundledCertificates() : options.caFile;
  unsigned short flags = SOAP_SSL_DEFAULT;
  if (!caFile.empty()) flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
  soap_ssl_client_context(context, flags, nullptr, nullptr,
                          caFile.empty() ? nullptr : caFile.c_str(), nullptr, nullptr);
}

template <class Binding>
OZWebSoapServer<Binding>::~OZWebSoapServer() {
  struct soap* context = this->soap;
  if (context && context->user == &m_state) {
    // Closes while the hooks are still in place, so that closeOnlineSocket also clears the stored
    // socket.
    soap_closesock(context);
    // The base destructor still uses the context after m_state is gone, so neither a hook nor the
    // user pointer may stay behind.
    context->fopen = m_state.openSocket;
    context->fclosesocket = m_state.closeSocket;
    context->fsend = m_state.sendBytes;
    context->fparsehdr = m_state.parseHeader;
    context->frecv = m_state.receiveBytes;
    context->user = nullptr;
  }
  for (std::string& secret : m_state.secrets)
    pf::wipeMemory(secret.data(), secret.size());
  // The logs are closed last, when no hook can write to them any more.
  if (m_state.sentLog) std::fclose(m_state.sentLog);
  if (m_state.receivedLog) std::fclose(m_state.receivedLog);
}

template <class Binding>
void OZWebSoapServer<Binding>::SetEndPoint(const std::string& endPoint) {
  m_endPoint = endPoint;
  // Assigning can move the string's buffer, so the pointer has to be taken again.
  this->soap_endpoint = m_endPoint.c_str();
}

template <class Binding>
void OZWebSoapServer<Binding>::AddSecret(const std::string& secret) {
  // An empty secret would match at every position, and the masking loop would never end.
  if (!secret.empty()) m_state.secrets.push_back(secret);
}

template <class Binding>
void OZWebSoapServer<Binding>::CloseConnection() {
  m_state.cancelled = true;
  std::lock_guard guard(m_state.socketLock);
  // Shuts the socket down without closing it: a read or write blocked in another thread returns,
  // and the library still closes the descriptor itself.
  if (m_state.socket >= 0) ::shutdown(m_state.socket, SHUT_RDWR);
}

// The cancelled flag stays set after CloseConnection, and every new connect fails with
// SOAP_TCP_ERROR until this is called.
template <class Binding>
void OZWebSoapServer<Binding>::ClearCancelled() {
  m_state.cancelled = false;
}

template <class Binding>
bool OZWebSoapServer<Binding>::IsCancelled() const {
  return m_state.cancelled;
}

// The template's members are defined only in this source file, so each binding type used elsewhere
// needs its own instantiation here.
template class OZWebSoapServer<olserverSoapBinding>;
template class OZWebSoapServer<vfSoapBinding>;

}  // namespace WT
