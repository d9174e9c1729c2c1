#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// The HTTP proxy the desktop asks programs to use. The first of these that names a proxy
// server holds: GNOME's settings (org.gnome.system.proxy in "manual" mode), KDE's
// (kioslaverc, [Proxy Settings] ProxyType=1), the variables https_proxy, http_proxy and
// no_proxy (also KDE's ProxyType=4). Automatic configuration (a PAC script) is not run:
// such a desktop counts as naming none. No stored proxy password is read.
struct SystemProxy {
  enum class Source { None, Gnome, Kde, Environment };

  struct Server {
    std::string host;  // UTF-8; an IPv6 address without its brackets
    std::uint16_t port = 0;
    bool empty() const { return host.empty(); }
    bool operator==(const Server&) const = default;
  };

  // What is read: the user's home (for ~/.config/kioslaverc), the process's variables
  // (XDG_CONFIG_HOME among them), and GNOME's store: the desktop's own when gnomeKeyfile
  // is empty, else that GSettings key file.
  struct Where {
    std::filesystem::path home;
    std::function<std::optional<std::string>(const char* name)> variable;
    std::filesystem::path gnomeKeyfile;

    static Where ThisProcess();
  };

  Source source = Source::None;
  Server http;   // for http:// addresses
  Server https;  // for https:// addresses
  // Hosts reached directly: names (".example.org" and "*.example.org" for a domain, a bare
  // name for itself and its subdomains), IPv4 networks ("10.0.0.0/8"), "*" for every host.
  std::vector<std::string> bypass;

  // The server for an address of this scheme and host; empty when none or bypassed.
  Server For(std::string_view scheme, std::string_view host) const;

  static SystemProxy Read(const Where& where);
  static SystemProxy Current() { return Read(Where::ThisProcess()); }
};

}  // namespace pf
