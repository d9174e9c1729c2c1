#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "OZWebSyncH.h"
#include "app/sync/Sync/gSOAP/CSoapCallState.h"
#include "formats/webcall/CSoapBinding.h"

namespace Transfer {
class ITransferDetails;
}
namespace OZWebSync {
struct Call;
}

class CWebServiceLog;

// The proxy of one connection. The SOAP context points into these strings, so they live
// exactly as long as the connection.
class CProxyServerSettings {
 public:
  // Applies the system's HTTPS proxy, when one is on, with the credentials kept for it.
  void InitProxyServerSettings(struct soap* soap);
  // Replaces the credentials for the rest of the connection's life.
  void SetCredentials(struct soap* soap, const std::string& user, const std::string& password);
  ~CProxyServerSettings();

 private:
  std::uint16_t m_port = 0;
  std::string m_host;
  std::string m_user;
  std::string m_password;
};

// One SOAP context, on which the request of one call of the sync service goes out. A
// context serves one call; nothing here is shared between calls.
class syncSoapBinding : public WebCall::CSoapBinding {
 public:
  // Runs the call's request writer on this context: the transport's code, or 20 without a
  // context.
  int Send(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
           OZWebSync::response& reply);
};

// A connection to the sync service: the binding with the client's call state attached to
// its context (logs when switched on, time-outs, UTF-8 strings, proxy, verified TLS).
template <class Binding>
class OZWebSoapServer : public Binding {
 public:
  OZWebSoapServer();
  ~OZWebSoapServer() override;

  CSoapCallState& State() { return m_state; }
  const CSoapCallState& State() const { return m_state; }
  CProxyServerSettings& Proxy() { return m_proxy; }

 private:
  CProxyServerSettings m_proxy;
  CSoapCallState m_state;
  std::unique_ptr<CWebServiceLog> m_log;
};

extern template class OZWebSoapServer<syncSoapBinding>;
