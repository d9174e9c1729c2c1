/*
 * Picks the system's HTTP proxy for each connection an online context opens and puts its address
 * and credentials into the gSOAP context. The context gets raw pointers into CProxyServerSettings'
 * own strings, so any change to those strings must be followed by new pointers. Credentials come
 * from the preferences and the keychain, read when the proxy changes, or from the installed
 * prompt, whose answer the caller passes on through SetCredentials. One mutex-guarded slot holds
 * the prompt for the whole process.
 */
#include "formats/webclient/ProxyServerSettings.h"

#include <stdsoap2.h>

#include <mutex>
#include <optional>

#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/CEncryptedPrefString.h"
#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefString.h"
#include "pf/Dispatch.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"

namespace WT {

namespace {

// The proxy's remembered credentials, where the application keeps them too; the password
// lives only in the keychain item of the proxy's host and the user name.
struct ProxyPrefs {
  static constexpr const wchar_t* kSection = L"Plugins\\WebServices";
  Common::CPrefString ProxyAddress{kSection, L"Proxy Address", L""};
  Common::CPrefString ProxyUser{kSection, L"Proxy User", L""};
  Common::CPrefBool ProxyCredentials{kSection, L"Proxy Credentials", false};

  // The remembered user and password for this host, when remembering is on and the
  // keychain gives them.
  bool Load(const std::string& host, std::string& user, std::string& password) {
    if (!static_cast<bool>(ProxyCredentials)) return false;
    const std::wstring address = static_cast<const wchar_t*>(ProxyAddress);
    const std::wstring account = static_cast<const wchar_t*>(ProxyUser);
    // The host must match the remembered address exactly, so one proxy's password is not offered
    // to another. Returning here leaves user and password as the caller passed them.
    if (account.empty() || address != pf::utf8ToWideReplacing(host)) return false;
    try {
      Common::CEncryptedPrefString stored(address.c_str(), account.c_str(), L"");
      std::wstring secret = static_cast<const wchar_t*>(stored);
      user = pf::wideToUtf8Replacing(account);
      password = pf::wideToUtf8Replacing(secret);
      pf::wipeMemory(secret.data(), secret.size() * sizeof(wchar_t));
      return true;
    } catch (int) {
      // A keychain that cannot be read holds nothing to offer.
      return false;
    }
  }

  // Remembers them, or forgets the remembered password: the keychain's status, 0 when kept.
  int Store(const std::string& host, const std::string& user, const std::string& password,
            bool remember) {
    const std::wstring address = pf::utf8ToWideReplacing(host);
    const std::wstring oldUser = static_cast<const wchar_t*>(ProxyUser);
    try {
      // A keychain item is found by host and user together, so a new user name would leave the old
      // password behind. With "ann" remembered for this host, storing "bob", or not remembering at
      // all, empties ann's item; storing "ann" again skips this and overwrites the item below.
      if (!oldUser.empty() && static_cast<const wchar_t*>(ProxyAddress) == address &&
          (!remember || oldUser != pf::utf8ToWideReplacing(user))) {
        Common::CEncryptedPrefString old(address.c_str(), oldUser.c_str(), L"");
        old = L"";
      }
      ProxyAddress = address.c_str();
      ProxyCredentials = remember;
      if (!remember) return 0;
      const std::wstring account = pf::utf8ToWideReplacing(user);
      ProxyUser = account.c_str();
      std::wstring secret = pf::utf8ToWideReplacing(password);
      Common::CEncryptedPrefString stored(address.c_str(), account.c_str(), L"");
      // The outcome is held in a flag so that the wide copy of the password can be wiped before
      // returning.
      const bool kept = static_cast<bool>(stored = secret);
      pf::wipeMemory(secret.data(), secret.size() * sizeof(wchar_t));
      return kept ? 0 : -1;
    } catch (int status) {
      return status;
    }
  }
};

struct PromptSlot {
  std::mutex lock;
  ProxyCredentialsPrompt prompt;
};

PromptSlot& promptSlot() {
  static PromptSlot slot;
  return slot;
}

// clear() alone resets the length and may leave the characters in the buffer, so they are
// overwritten first.
void wipeText(std::string& text) {
  pf::wipeMemory(text.data(), text.size());
  text.clear();
}

}  // namespace

CProxyServerSettings::~CProxyServerSettings() {
  wipeText(m_password);
}

void CProxyServerSettings::InitProxyServerSettings(struct soap* soap) {
  m_system = pf::SystemProxy::Current();
  if (!soap) return;
  soap->proxy_host = nullptr;
  Choose(soap, std::string());
}

void CProxyServerSettings::Choose(struct soap* soap, const std::string& host) {
  if (!soap) return;
  std::string scheme = "https";
  // An empty or unparsable endpoint leaves https as the scheme to look up.
  if (soap->endpoint[0])
    if (const std::optional<pf::Url> address = pf::Url::parse(soap->endpoint))
      scheme = address->scheme();
  const pf::SystemProxy::Server chosen = m_system.For(scheme, host);
  // Emptying m_server also makes the next proxied connection count as a change of proxy, so its
  // credentials are loaded afresh.
  if (chosen.empty()) {
    soap->proxy_host = nullptr;
    soap->proxy_port = 0;
    soap->proxy_userid = nullptr;
    soap->proxy_passwd = nullptr;
    m_server = {};
    return;
  }
  if (chosen != m_server) {
    m_server = chosen;
    // Credentials belong to one proxy: another one starts with those remembered for it.
    wipeText(m_password);
    m_user.clear();
    // The result can be ignored: when nothing is remembered both texts stay empty, and an empty
    // user gives the context null credentials below.
    ProxyPrefs().Load(m_server.host, m_user, m_password);
  }
  // Set again even when the proxy is the same, as COnlineCallState::Connected nulls the
  // credentials once a tunnel's TLS is up.
  soap->proxy_host = m_server.host.c_str();
  soap->proxy_port = m_server.port;
  soap->proxy_userid = m_user.empty() ? nullptr : m_user.c_str();
  soap->proxy_passwd = m_user.empty() ? nullptr : m_password.c_str();
}

void CProxyServerSettings::SetCredentials(struct soap* soap, const std::string& user,
                                          const std::string& password) {
  wipeText(m_password);
  m_user = user;
  m_password = password;
  // Without a proxy on the context the texts are only kept. With one, the strings have just been
  // reassigned, so the old pointers may no longer hold.
  if (!soap || !soap->proxy_host) return;
  soap->proxy_userid = m_user.c_str();
  soap->proxy_passwd = m_password.c_str();
}

void SetProxyCredentialsPrompt(ProxyCredentialsPrompt prompt) {
  PromptSlot& slot = promptSlot();
  std::lock_guard guard(slot.lock);
  slot.prompt = std::move(prompt);
}

bool IsProxyServerCredentialsError(const CSoapException& error) {
  // COnlineCallState::HeaderReceived turns a 401 that comes before the tunnel's TLS is up into
  // this code, so it leads to the prompt as well.
  return error.GetErrorCode() == SoapError::kProxyAuthenticationRequired;
}

bool GetProxyServerCredentials(const pf::SystemProxy::Server& server, std::string& user,
                               std::string& password) {
  if (server.empty()) return false;
  ProxyCredentialsPrompt prompt;
  {
    PromptSlot& slot = promptSlot();
    std::lock_guard guard(slot.lock);
    // Copied so that the lock is free while the person answers; holding it would block
    // SetProxyCredentialsPrompt all that time.
    prompt = slot.prompt;
  }
  if (!prompt) return false;
  bool given = false;
  std::string enteredUser = user;
  std::string enteredPassword;
  pf::dispatch::main().sync([&] {
    ProxyPrefs prefs;
    bool remember = static_cast<bool>(prefs.ProxyCredentials);
    // A successful load replaces the caller's user name as the suggestion; otherwise that name is
    // shown with an empty password.
    prefs.Load(server.host, enteredUser, enteredPassword);
    given = prompt(server.host, server.port, enteredUser, enteredPassword, remember);
    // The credentials work for this connection already; a keychain that refuses them only
    // means they are asked for again next time.
    if (given) (void)prefs.Store(server.host, enteredUser, enteredPassword, remember);
  });
  // The caller's texts change only when credentials were given; the local password is wiped either
  // way.
  if (given) {
    user = enteredUser;
    wipeText(password);
    password = enteredPassword;
  }
  wipeText(enteredPassword);
  return given;
}

}  // namespace WT
