#include "app/sync/Sync/SyncConnection.h"

#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/Sync/gSOAP/CWebServiceLog.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "app/sync/Sync/gSOAP/XrpcRequests.h"
#include "pf/Bundle.h"
#include "pf/SecretString.h"

namespace {

constexpr char kCertificateFile[] = "cacerts";
constexpr char kCertificateExtension[] = "pem";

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
  const SyncTransportOptions options = SyncTransportOptions::Current();
  CSitePrefs site;
  if (site.GetSetting(CSitePrefs::eSyncEnableLogs)) {
    m_log = std::make_unique<CWebServiceLog>(CWebServiceLog::DefaultFolder());
    m_state.log = m_log.get();
  }
  site.GetSetting(CSitePrefs::eSyncDevKey, m_state.devKey);
  site.GetSetting(CSitePrefs::eSyncDevSecret, m_state.secret);
  m_state.downloadFolder = options.DownloadFolder();

  WebCall::CConnectionState::Settings settings;
  settings.connectTimeout = options.connectTimeout;
  settings.receiveTimeout = options.receiveTimeout;
  settings.inputMode = OZWebSync::kInputMode;
  settings.outputMode = OZWebSync::kOutputMode;
  settings.caFile = certificateFile(options);
  const int tls = m_state.Attach(context, settings);
  m_proxy.InitProxyServerSettings(context);
  if (tls && m_log) m_log->Trace("the TLS context could not be made");
}

template <class Binding>
OZWebSoapServer<Binding>::~OZWebSoapServer() {
  struct soap* context = this->soap;
  if (m_state.Detach(context)) {
    context->proxy_host = nullptr;
    context->proxy_userid = nullptr;
    context->proxy_passwd = nullptr;
  }
  if (m_log) m_log->Flush();
}

template class OZWebSoapServer<syncSoapBinding>;
