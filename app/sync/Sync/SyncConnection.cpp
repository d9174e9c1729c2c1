#include "app/sync/Sync/SyncConnection.h"

#include <sys/socket.h>

#include <mutex>

#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncCalls.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/Sync/gSOAP/CWebServiceLog.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "formats/webcall/SoapRuntime.h"
#include "pf/Bundle.h"
#include "pf/KnownFolder.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"

namespace {

constexpr char kCertificateFile[] = "cacerts";
constexpr char kCertificateExtension[] = "pem";

// A time-out in the library's form: whole seconds, or a negative count of microseconds
// for a part of a second.
int soapTimeout(double seconds) {
  if (seconds <= 0) return 0;
  if (seconds >= 1 && seconds == static_cast<double>(static_cast<int>(seconds)))
    return static_cast<int>(seconds);
  return -static_cast<int>(seconds * 1000000);
}

int sendWithLog(struct soap* soap, const char* bytes, std::size_t length) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  if (state->log) state->log->Sent(bytes, length);
  return state->sendBytes(soap, bytes, length);
}

std::size_t receiveWithLog(struct soap* soap, char* bytes, std::size_t length) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  // A cancelled call reads nothing more.
  if (state->cancelled) return 0;
  const std::size_t received = state->receiveBytes(soap, bytes, length);
  if (state->log && received > 0) state->log->Received(bytes, received);
  return received;
}

// Opens the socket where a cancel can reach it; a call cancelled before it connected never
// connects, so nothing goes out for it.
int openCancellable(struct soap* soap, const char* endpoint, const char* host, int port) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  if (state->cancelled) {
    soap->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  if (state->log)
    state->log->Trace(std::string("connect ") + (host ? host : "") + ":" + std::to_string(port));
  const int socket = state->openSocket(soap, endpoint, host, port);
  std::lock_guard guard(state->socketLock);
  state->socket = socket;
  if (state->cancelled && socket >= 0) ::shutdown(socket, SHUT_RDWR);
  return socket;
}

int closeCancellable(struct soap* soap, int socket) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  std::lock_guard guard(state->socketLock);
  if (state->socket == socket) state->socket = -1;
  return state->closeSocket(soap, socket);
}

std::string certificateFile(const SyncTransportOptions& options) {
  if (!options.caFile.empty()) return options.caFile;
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  if (!bundle) return {};
  const std::optional<std::filesystem::path> path =
      bundle->pathForResource(kCertificateFile, kCertificateExtension);
  // The library takes the path in a buffer of 1024 bytes.
  if (!path || path->native().size() >= 1024) return {};
  return path->native();
}

}  // namespace

CProxyServerSettings::~CProxyServerSettings() {
  pf::wipeMemory(m_password.data(), m_password.size());
}

void CProxyServerSettings::InitProxyServerSettings(struct soap* soap) {
  if (!OZServicesBindings::GetHTTPProxySetting(m_host, m_user, m_password, m_port)) return;
  soap->proxy_host = m_host.c_str();
  soap->proxy_port = m_port;
  soap->proxy_userid = m_user.empty() ? nullptr : m_user.c_str();
  soap->proxy_passwd = m_user.empty() ? nullptr : m_password.c_str();
  soap_set_mode(soap, SOAP_IO_KEEPALIVE);
  soap_set_imode(soap, SOAP_IO_KEEPALIVE);
  soap_set_omode(soap, SOAP_IO_KEEPALIVE);
}

void CProxyServerSettings::SetCredentials(struct soap* soap, const std::string& user,
                                          const std::string& password) {
  pf::wipeMemory(m_password.data(), m_password.size());
  m_user = user;
  m_password = password;
  soap->proxy_userid = m_user.c_str();
  soap->proxy_passwd = m_password.c_str();
}

syncSoapBinding::syncSoapBinding()
    : soap(SoapRuntime::NewContext(SOAP_IO_DEFAULT, SOAP_IO_DEFAULT)) {}

syncSoapBinding::~syncSoapBinding() {
  if (!soap) return;
  soap_destroy(soap);
  soap_end(soap);
  soap_free(soap);
}

int syncSoapBinding::Send(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                          OZWebSync::response& reply) {
  return soap ? call.write(soap, details, reply, call.wireName) : SOAP_EOM;
}

template <class Binding>
OZWebSoapServer<Binding>::OZWebSoapServer() {
  struct soap* context = this->soap;
  if (!context) return;
  static std::once_flag tlsReady;
  std::call_once(tlsReady, [] { soap_ssl_init(); });

  const SyncTransportOptions options = SyncTransportOptions::Current();
  CSitePrefs site;
  if (site.GetSetting(CSitePrefs::eSyncEnableLogs)) {
    m_log = std::make_unique<CWebServiceLog>(CWebServiceLog::DefaultFolder());
    m_state.log = m_log.get();
  }
  site.GetSetting(CSitePrefs::eSyncDevKey, m_state.devKey);
  site.GetSetting(CSitePrefs::eSyncDevSecret, m_state.secret);
  m_state.downloadFolder = options.DownloadFolder();

  context->user = &m_state;
  m_state.sendBytes = context->fsend;
  m_state.receiveBytes = context->frecv;
  m_state.openSocket = context->fopen;
  m_state.closeSocket = context->fclosesocket;
  context->fsend = sendWithLog;
  context->frecv = receiveWithLog;
  context->fopen = openCancellable;
  context->fclosesocket = closeCancellable;

  context->recv_timeout = soapTimeout(options.receiveTimeout);
  context->connect_timeout = soapTimeout(options.connectTimeout);
  context->send_timeout = 0;
  soap_set_imode(context, OZWebSync::kInputMode);
  soap_set_omode(context, OZWebSync::kOutputMode);
  m_proxy.InitProxyServerSettings(context);

  // The service's certificate chain and host name are checked: the password and the
  // token go to no other peer.
  const std::string caFile = certificateFile(options);
  unsigned short flags = SOAP_SSL_DEFAULT;
  if (!caFile.empty()) flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
  if (soap_ssl_client_context(context, flags, nullptr, nullptr,
                              caFile.empty() ? nullptr : caFile.c_str(), nullptr, nullptr) &&
      m_log) {
    m_log->Trace("the TLS context could not be made");
  }
}

template <class Binding>
OZWebSoapServer<Binding>::~OZWebSoapServer() {
  struct soap* context = this->soap;
  if (context && context->user == &m_state) {
    soap_closesock(context);
    // The context outlives this part of the connection: it gets its own hooks back.
    context->fsend = m_state.sendBytes;
    context->frecv = m_state.receiveBytes;
    context->fopen = m_state.openSocket;
    context->fclosesocket = m_state.closeSocket;
    context->user = nullptr;
    context->proxy_host = nullptr;
    context->proxy_userid = nullptr;
    context->proxy_passwd = nullptr;
  }
  if (m_log) m_log->Flush();
}

template class OZWebSoapServer<syncSoapBinding>;
