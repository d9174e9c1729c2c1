#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pf/SystemProxy.h"

struct soap;
class CSoapException;

namespace WT {

// The user's HTTP proxy of one online connection: the system's proxy (pf::SystemProxy), and
// the credentials remembered for it or given for this connection. The context refers to
// these texts, so they live as long as the connection.
class CProxyServerSettings {
 public:
  CProxyServerSettings() = default;
  CProxyServerSettings(const CProxyServerSettings&) = delete;
  CProxyServerSettings& operator=(const CProxyServerSettings&) = delete;
  ~CProxyServerSettings();

  // Reads the system's proxy and the remembered credentials; the context goes direct when
  // there is no proxy.
  void InitProxyServerSettings(struct soap* soap);
  // As a connection opens to host: through the proxy for the end point's scheme (https when
  // the context names none), or direct when the proxy settings leave that host out.
  void Choose(struct soap* soap, const std::string& host);
  // The credentials given for this connection's proxy; they go with every later request.
  void SetCredentials(struct soap* soap, const std::string& user, const std::string& password);

  const pf::SystemProxy& System() const { return m_system; }
  // The proxy the last connection went through (empty host when direct).
  const pf::SystemProxy::Server& Server() const { return m_server; }

 private:
  pf::SystemProxy m_system;
  pf::SystemProxy::Server m_server;
  std::string m_user;
  std::string m_password;
};

// The question the person answers when a proxy asks for credentials: the proxy's host and
// port, the user name and password shown (a remembered one), whether to remember them. True
// when they were given. Each program installs its own; without one nothing is asked.
using ProxyCredentialsPrompt =
    std::function<bool(const std::string& host, std::uint16_t port, std::string& user,
                       std::string& password, bool& remember)>;
void SetProxyCredentialsPrompt(ProxyCredentialsPrompt prompt);

// A failed call whose proxy asks for credentials (407).
bool IsProxyServerCredentialsError(const CSoapException& error);
// Asks for the credentials of the proxy `server` (on the main thread, the caller waiting when
// it is another); remembers them in the keychain ("Proxy Address", "Proxy User", "Proxy
// Credentials") when the person asks for that. True when they were given.
bool GetProxyServerCredentials(const pf::SystemProxy::Server& server, std::string& user,
                               std::string& password);

}  // namespace WT
