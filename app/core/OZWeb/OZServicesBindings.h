#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CSoapException;

// What the web clients ask of the system and the user about the HTTP proxy.
// The look-ups run on the web calls' background threads; the one question to
// the user is asked on the main thread while the caller waits.
namespace OZServicesBindings {

// The system's HTTPS proxy: false, with an empty host and port 0, when there
// is none. With stored proxy credentials switched on, user and password are
// those of the keychain (both empty when it cannot be read); otherwise they
// are left as they are.
[[nodiscard]] bool GetHTTPProxySetting(std::string& host, std::string& user, std::string& password,
                                       std::uint16_t& port);

// Whether a web call failed because the proxy wants credentials (HTTP 407).
[[nodiscard]] bool IsProxyServerCredentialsError(const CSoapException& error);

// Asks the user for the proxy's credentials; true when given, and then
// remembered in the keychain when the user asked for it.
[[nodiscard]] bool GetProxyServerCredentials(std::string& user, std::string& password);

// The basic-authorization dialog in its proxy form, which the window layer
// provides: realm, proxy address and port shown; user and password filled in
// and returned; remember in and out. True on OK, false on Cancel. Without a
// dialog installed the answer is Cancel.
using AuthorizationDialog =
    std::function<bool(const std::string& realm, const std::string& address, int port,
                       std::string& user, std::string& password, bool& remember)>;
// Installs the dialog for the current runtime (an empty one removes it).
void SetAuthorizationDialog(AuthorizationDialog dialog);

}  // namespace OZServicesBindings
