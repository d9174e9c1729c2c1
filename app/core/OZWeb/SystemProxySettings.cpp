/*
 * Turns the proxy variables of the environment into a host and a port. FromEnvironment picks the
 * values and hands them to Parse, which touches no environment itself and can be called with any
 * strings. Parse strips the text step by step, from scheme to path to credentials, then splits
 * host from port; any part it cannot accept gives the disabled default result instead of a partly
 * filled one.
 */
#include "app/core/OZWeb/SystemProxySettings.h"

#include <cstdlib>
#include <string_view>

namespace {

// Without a port a proxy is reached on 1080, as curl does with these variables.
constexpr std::uint16_t kDefaultPort = 1080;

// An empty variable counts as unset, so the next candidate gets its turn; null when neither has
// text.
const char* firstSet(const char* a, const char* b) {
  if (a && *a) return a;
  if (b && *b) return b;
  return nullptr;
}

// Rejects blanks, control characters and URL delimiters. The cast to unsigned char lets UTF-8
// bytes from 0x80 up pass; as negative chars they would compare below the blank.
bool plainHostText(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host)
    if (static_cast<unsigned char>(c) <= ' ' || c == 127 || c == '@' || c == '/' || c == '[' ||
        c == ']')
      return false;
  return true;
}

}  // namespace

// HTTP_PROXY in upper case is not consulted, as in curl.
SystemProxySettings SystemProxySettings::FromEnvironment() {
  return Parse(firstSet(std::getenv("https_proxy"), std::getenv("HTTPS_PROXY")),
               std::getenv("http_proxy"),
               firstSet(std::getenv("no_proxy"), std::getenv("NO_PROXY")));
}

SystemProxySettings SystemProxySettings::Parse(const char* httpsProxy, const char* httpProxy,
                                               const char* noProxy) {
  SystemProxySettings none;
  const char* chosen = firstSet(httpsProxy, httpProxy);
  if (!chosen) return none;
  // Only a value that is exactly "*" switches the proxy off; a list that merely contains "*" does
  // not.
  if (noProxy && std::string_view(noProxy) == "*") return none;

  std::string_view text(chosen);
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
    const std::string_view name = text.substr(0, scheme);
    if (name != "http" && name != "https" && name != "HTTP" && name != "HTTPS") return none;
    text.remove_prefix(scheme + 3);
  }
  text = text.substr(0, text.find_first_of("/?#"));
  // Credentials written into the variable are not the proxy's address.
  if (const auto at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);

  std::string_view host;
  std::string_view port;
  // An IPv6 address has colons of its own, so brackets must mark its end: "[::1]:3128" gives host
  // "::1" and port "3128".
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return none;
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return none;
      port = rest.substr(1);
      if (port.empty()) return none;
    }
    if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return none;
  } else {
    // The first colon splits, so an IPv6 address without brackets fails: "::1" leaves an empty
    // host, which plainHostText refuses.
    const auto colon = text.find(':');
    host = text.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = text.substr(colon + 1);
      if (port.empty()) return none;
    }
  }
  if (!plainHostText(host)) return none;

  unsigned long number = kDefaultPort;
  if (!port.empty()) {
    // Five digits at most keep strtoul far from overflow; the range check then refuses 0 and
    // values such as 65536.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
      return none;
    number = std::strtoul(std::string(port).c_str(), nullptr, 10);
    if (number == 0 || number > 65535) return none;
  }
  SystemProxySettings found;
  found.enabled = true;
  found.host = std::string(host);
  found.port = static_cast<std::uint16_t>(number);
  return found;
}
