#include "app/sync/Sync/SyncConnection.h"

#include <sys/socket.h>

#include <mutex>

#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/Sync/gSOAP/CWebServiceLog.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "app/sync/Sync/gSOAP/XrpcRequests.h"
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

int syncSoapBinding::ns1__CreateFigureResource(Transfer::ITransferDetails* details,
                                               OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__CreateFigureResource(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__CreateFileResource(Transfer::ITransferDetails* details,
                                             OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__CreateFileResource(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__CreateGroup(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__CreateGroup(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__CreateGroupSet(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__CreateGroupSet(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__CreateReference(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__CreateReference(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ExpungeGroup(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ExpungeGroup(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ExpungeGroupSet(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ExpungeGroupSet(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ExpungeReferences(Transfer::ITransferDetails* details,
                                            OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ExpungeReferences(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ExpungeResource(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ExpungeResource(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ExpungeComments(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ExpungeComments(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetComments(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetComments(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetCurrentUsage(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetCurrentUsage(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetFigureResourceData(Transfer::ITransferDetails* details,
                                                OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetFigureResourceData(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetFileResourceData(Transfer::ITransferDetails* details,
                                              OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetFileResourceData(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetFilteredSyncChunk(Transfer::ITransferDetails* details,
                                               OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetFilteredSyncChunk(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetReferences(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetReferences(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetSyncState(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetSyncState(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateComments(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateComments(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateFigureResource(Transfer::ITransferDetails* details,
                                               OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateFigureResource(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateFileResource(Transfer::ITransferDetails* details,
                                             OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateFileResource(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateGroup(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateGroup(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateGroupSet(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateGroupSet(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateReference(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateReference(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__CreateComments(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__CreateComments(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetLibraryDetails(Transfer::ITransferDetails* details,
                                            OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetLibraryDetails(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__InviteMembers(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__InviteMembers(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ListSharedLibraries(Transfer::ITransferDetails* details,
                                              OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ListSharedLibraries(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ReinviteMember(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ReinviteMember(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__RevokeMember(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__RevokeMember(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateSharedLibraryPermission(Transfer::ITransferDetails* details,
                                                        OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateSharedLibraryPermission(soap, details, reply)
              : SOAP_EOM;
}

int syncSoapBinding::ns1__GetSharedGroupDetails(Transfer::ITransferDetails* details,
                                                OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetSharedGroupDetails(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ShareGroup(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ShareGroup(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__ListSharedGroups(Transfer::ITransferDetails* details,
                                           OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__ListSharedGroups(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__RevokeGroupMember(Transfer::ITransferDetails* details,
                                            OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__RevokeGroupMember(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__UpdateSharedGroupPermission(Transfer::ITransferDetails* details,
                                                      OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__UpdateSharedGroupPermission(soap, details, reply)
              : SOAP_EOM;
}

int syncSoapBinding::ns1__Authenticate(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__Authenticate(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetAccountInfo(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetAccountInfo(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__RefreshAuthentication(Transfer::ITransferDetails* details,
                                                OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__RefreshAuthentication(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetActivityFeed(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetActivityFeed(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetRetractionWatchStatus(Transfer::ITransferDetails* details,
                                                   OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetRetractionWatchStatus(soap, details, reply) : SOAP_EOM;
}

int syncSoapBinding::ns1__GetRetractionWatch(Transfer::ITransferDetails* details,
                                             OZWebSync::response& reply) {
  return soap ? OZWebSync::soap_call_ns1__GetRetractionWatch(soap, details, reply) : SOAP_EOM;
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
