/*
 * Ties one gSOAP context to the settings and strings it borrows for its lifetime. The constructor
 * reads the site settings and transport options, attaches the call state to the context and then
 * applies the system proxy. Send runs a call's writer on that same context, and the destructor
 * detaches the state before the members behind it go. Without a context the constructor sets
 * nothing up and Send returns SOAP_EOM.
 */
#include "app/sync/Sync/SyncConnection.h"

#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/sync/Sync/SyncCalls.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/Sync/gSOAP/CWebServiceLog.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "pf/SecretString.h"

CProxyServerSettings::~CProxyServerSettings() {
  pf::wipeMemory(m_password.data(), m_password.size());
}

void CProxyServerSettings::InitProxyServerSettings(struct soap* soap) {
  if (!OZServicesBindings::GetHTTPProxySetting(m_host, m_user, m_password, m_port)) return;
  // The context keeps raw pointers into these strings, so a later change to one of them must set
  // its pointer again, as SetCredentials does.
  soap->proxy_host = m_host.c_str();
  soap->proxy_port = m_port;
  // An empty user name means a proxy without sign-in: both pointers are then null, even if a
  // password was delivered.
  soap->proxy_userid = m_user.empty() ? nullptr : m_user.c_str();
  soap->proxy_passwd = m_user.empty() ? nullptr : m_password.c_str();
  soap_set_mode(soap, SOAP_IO_KEEPALIVE);
  soap_set_imode(soap, SOAP_IO_KEEPALIVE);
  soap_set_omode(soap, SOAP_IO_KEEPALIVE);
}

void CProxyServerSettings::SetCredentials(struct soap* soap, const std::string& user,
                                          const std::string& password) {
  // Wiped before the assignment, which may release the old buffer with the previous password still
  // in it.
  pf::wipeMemory(m_password.data(), m_password.size());
  m_user = user;
  m_password = password;
  soap->proxy_userid = m_user.c_str();
  soap->proxy_passwd = m_password.c_str();
}

int syncSoapBinding::Send(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                          OZWebSync::response& reply) {
  return soap ? call.write(soap, details, reply, call.wireName) : SOAP_EOM;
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
  settings.inputMode = OZWebSync::kInputMode | SOAP_IO_KEEPALIVE;
  settings.outputMode = OZWebSync::kOutputMode;
  settings.caFile = options.CertificateFile();
  settings.maxReplyBytes = options.MaxReplyBytes();
  settings.callSeconds = options.callSeconds;
  m_state.transferSeconds = options.transferSeconds;
  (void)m_state.Attach(context, settings);
  m_proxy.InitProxyServerSettings(context);
}

template <class Binding>
OZWebSoapServer<Binding>::~OZWebSoapServer() {
  struct soap* context = this->soap;
  // The members are destroyed before the base binding, so its context must not go on pointing into
  // m_proxy's strings.
  if (m_state.Detach(context)) {
    context->proxy_host = nullptr;
    context->proxy_userid = nullptr;
    context->proxy_passwd = nullptr;
  }
  if (m_log) m_log->Flush();
}

template class OZWebSoapServer<syncSoapBinding>;
