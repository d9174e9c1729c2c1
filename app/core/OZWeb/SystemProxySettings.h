#pragma once

#include <cstdint>
#include <string>

// The system's proxy for the web clients' HTTPS calls, as the environment
// gives it: https_proxy (or HTTPS_PROXY), else http_proxy; no_proxy "*"
// switches it off. Host names that no_proxy lists are the web client's
// business, which knows the host it calls.
struct SystemProxySettings {
  bool enabled = false;
  std::string host;  // UTF-8; an IPv6 address without its brackets
  std::uint16_t port = 0;

  static SystemProxySettings FromEnvironment();
  // From the three variables' values (each may be null). A value that names
  // no usable HTTP proxy ("socks5://...", a bad port, no host) gives none.
  static SystemProxySettings Parse(const char* httpsProxy, const char* httpProxy,
                                   const char* noProxy);
};
