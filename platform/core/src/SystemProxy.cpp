/*
 * Finds the proxy the user has set and decides which server, if any, a request goes through.
 * Read() asks GNOME's settings, then KDE's file, then the environment variables, and takes the
 * first source that gives a server. The sources fill the same SystemProxy, with an http server, an
 * https server and a list of bypass rules in lower case. For() then picks the server by scheme and
 * checks the host against those rules; an empty Server means a direct connection.
 */
#include "pf/SystemProxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "pf/Module.h"
#include "platform/core/src/GnomeProxyModule.h"

namespace pf {

// Helpers named apart: the module's sources compile together.
namespace sysproxy {
namespace {

// Without a port, a proxy of the variables is reached on 1080, as curl does; KDE's on 8080.
constexpr std::uint16_t kVariablePort = 1080;
constexpr std::uint16_t kKdePort = 8080;

// The result is a view into the caller's text, which must outlive it; text of blanks alone gives
// an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Changes only A to Z, so the result does not depend on the locale and other UTF-8 bytes stay as
// they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Accepts 1 to 65535 in plain digits. The digit check comes first because strtoul would also take
// blanks and a sign; the length limit keeps the number small, and 70000 still fails the range
// check.
std::optional<std::uint16_t> portNumber(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned long number = std::strtoul(std::string(text).c_str(), nullptr, 10);
  if (number == 0 || number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

bool plainHost(std::string_view host) {
  if (host.empty()) return false;
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
  // refused as control characters.
  return std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == 127 || c == '@' || c == '/' || c == '[' ||
           c == ']' || c == '\\' || c == '%';
  });
}

// A proxy as the desktops and the variables write it: "[http://][user@]host[:port][/]", KDE
// also "http://host port". Another scheme (socks5://), a bad port or no host give none;
// credentials written into it are not the proxy's address and are dropped.
SystemProxy::Server serverOf(std::string_view text, std::uint16_t defaultPort) {
  text = trimmed(text);
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
    const std::string name = lowered(text.substr(0, scheme));
    if (name != "http" && name != "https") return {};
    text.remove_prefix(scheme + 3);
  }
  std::string_view port;
  if (const auto blank = text.find(' '); blank != std::string_view::npos) {
    port = trimmed(text.substr(blank + 1));
    text = text.substr(0, blank);
    if (port.empty()) return {};
  }
  // The path is cut off before the search for '@', so one inside the path is not taken for the end
  // of the credentials. Taking the last '@' allows for one inside a password.
  text = text.substr(0, text.find_first_of("/?#"));
  if (const auto at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);

  std::string_view host;
  std::string_view written;
  // Brackets keep an IPv6 address apart from its port: "[::1]:3128" gives host "::1" and port
  // "3128". The host is kept without brackets, the form For() compares.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return {};
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return {};
      written = rest.substr(1);
      if (written.empty()) return {};
    }
    if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return {};
  } else {
    // An IPv6 address without brackets is refused in the end: "fe80::1" splits at the first colon
    // into "fe80" and ":1", and ":1" is not a port.
    const auto colon = text.find(':');
    host = text.substr(0, colon);
    if (colon != std::string_view::npos) {
      written = text.substr(colon + 1);
      if (written.empty()) return {};
    }
  }
  // A port given both after a colon and after a blank is ambiguous and gives no server.
  if (!plainHost(host) || (!written.empty() && !port.empty())) return {};
  if (!written.empty()) port = written;
  std::uint16_t number = defaultPort;
  if (!port.empty()) {
    const std::optional<std::uint16_t> given = portNumber(port);
    if (!given) return {};
    number = *given;
  }
  return {std::string(host), number};
}

// Splits at commas and blanks and skips the empty pieces between them, so "localhost, .LAN" adds
// "localhost" and ".lan". The rules are lowered here because bypassed() compares exact bytes.
void addList(std::vector<std::string>& to, std::string_view list) {
  while (!list.empty()) {
    const auto comma = list.find_first_of(", ");
    const std::string_view item = trimmed(list.substr(0, comma));
    if (!item.empty()) to.emplace_back(lowered(item));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

// --- GNOME ---------------------------------------------------------------------------------

struct GnomeValues {
  std::string mode;
  bool sameProxy = false;
  std::vector<std::string> ignored;
  std::string httpHost, httpsHost;
  std::string httpPort, httpsPort;
};

// The module calls this with one key and value at a time; `context` is the GnomeValues to fill.
// Each "ignore-hosts" call adds one rule, the other keys overwrite their field, and unknown keys
// are ignored. The text is copied, so the pointers are needed only during the call.
void putGnome(void* context, const char* key, const char* value) {
  auto& values = *static_cast<GnomeValues*>(context);
  const std::string_view name(key);
  if (name == "mode") values.mode = value;
  if (name == "use-same-proxy") values.sameProxy = std::string_view(value) == "true";
  if (name == "ignore-hosts") values.ignored.emplace_back(lowered(value));
  if (name == "http.host") values.httpHost = value;
  if (name == "http.port") values.httpPort = value;
  if (name == "https.host") values.httpsHost = value;
  if (name == "https.port") values.httpsPort = value;
}

GnomeProxyEntry gnomeEntry() {
  // The lookup runs once, and a null result is kept as well, so fromGnome() goes straight to
  // nullopt from then on.
  static const GnomeProxyEntry entry = [] {
    std::string why;
    return reinterpret_cast<GnomeProxyEntry>(
        moduleEntry(PF_GSETTINGS_MODULE, PF_GSETTINGS_MODULE_NAME, kGnomeProxyEntry, &why));
  }();
  return entry;
}

std::optional<SystemProxy> fromGnome(const SystemProxy::Where& where) {
  const GnomeProxyEntry entry = gnomeEntry();
  GnomeValues values;
  // A named copy keeps the characters behind c_str() alive during the call; an empty path is
  // passed as null.
  const std::string keyfile = where.gnomeKeyfile.native();
  if (!entry || !entry(keyfile.empty() ? nullptr : keyfile.c_str(), &putGnome, &values) ||
      values.mode != "manual")
    return std::nullopt;
  SystemProxy found;
  found.source = SystemProxy::Source::Gnome;
  // GNOME keeps host and port apart; port 0 is a proxy not set.
  const auto server = [](const std::string& host, const std::string& port) {
    const std::optional<std::uint16_t> number = portNumber(port);
    return number && plainHost(host) ? SystemProxy::Server{host, *number} : SystemProxy::Server{};
  };
  found.http = server(values.httpHost, values.httpPort);
  found.https = server(values.httpsHost, values.httpsPort);
  // The shared setting only fills a gap: an https server of its own keeps precedence over the http
  // one.
  if (found.https.empty() && values.sameProxy) found.https = found.http;
  // Without a usable server the answer is nullopt, not an empty proxy, so that Read() goes on to
  // the next source.
  if (found.http.empty() && found.https.empty()) return std::nullopt;
  found.bypass = std::move(values.ignored);
  return found;
}

// --- KDE -----------------------------------------------------------------------------------

std::filesystem::path configFolder(const SystemProxy::Where& where) {
  // XDG_CONFIG_HOME counts only when it is an absolute path; an empty or relative one falls back
  // to .config under home. Without a home either, the path is empty and kdeProxyGroup() gives up.
  if (where.variable)
    if (const std::optional<std::string> set = where.variable("XDG_CONFIG_HOME");
        set && !set->empty() && set->front() == '/')
      return *set;
  return where.home.empty() ? std::filesystem::path() : where.home / ".config";
}

// The [Proxy Settings] group of kioslaverc, its keys as written (no locale or $e forms).
std::optional<std::vector<std::pair<std::string, std::string>>> kdeProxyGroup(
    const SystemProxy::Where& where) {
  const std::filesystem::path folder = configFolder(where);
  if (folder.empty()) return std::nullopt;
  std::ifstream file(folder / "kioslaverc");
  if (!file) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> group;
  bool inGroup = false;
  for (std::string line; std::getline(file, line);) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      // Each header line sets this anew, so the keys of other groups are skipped, and a group that
      // appears again adds to the same list.
      inGroup = text == "[Proxy Settings]";
      continue;
    }
    const auto equals = text.find('=');
    if (!inGroup || equals == std::string_view::npos) continue;
    group.emplace_back(std::string(trimmed(text.substr(0, equals))),
                       std::string(trimmed(text.substr(equals + 1))));
  }
  return group;
}

// KDE's manual proxy; "use the variables" (type 4) is left to the variables themselves.
std::optional<SystemProxy> fromKde(const SystemProxy::Where& where) {
  const auto group = kdeProxyGroup(where);
  if (!group) return std::nullopt;
  // The first entry with the name wins, and a missing key reads as empty text, which serverOf()
  // turns into no server.
  const auto value = [&group](std::string_view key) {
    for (const auto& [name, text] : *group)
      if (name == key) return text;
    return std::string();
  };
  if (value("ProxyType") != "1") return std::nullopt;
  SystemProxy found;
  found.source = SystemProxy::Source::Kde;
  found.http = serverOf(value("httpProxy"), kKdePort);
  found.https = serverOf(value("httpsProxy"), kKdePort);
  if (found.http.empty() && found.https.empty()) return std::nullopt;
  addList(found.bypass, value("NoProxyFor"));
  return found;
}

// --- the variables -------------------------------------------------------------------------

std::optional<SystemProxy> fromVariables(const SystemProxy::Where& where) {
  if (!where.variable) return std::nullopt;
  // A variable that is set but empty counts as not set, so the next name gets its turn.
  const auto first = [&where](std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (const std::optional<std::string> set = where.variable(name); set && !set->empty())
        return *set;
    return std::string();
  };
  SystemProxy found;
  found.source = SystemProxy::Source::Environment;
  // HTTP_PROXY in capitals is what a web server sets from a request's "Proxy:" header.
  found.http = serverOf(first({"http_proxy"}), kVariablePort);
  // Without a variable of its own, https uses the server of http_proxy.
  found.https = serverOf(first({"https_proxy", "HTTPS_PROXY", "http_proxy"}), kVariablePort);
  if (found.http.empty() && found.https.empty()) return std::nullopt;
  addList(found.bypass, first({"no_proxy", "NO_PROXY"}));
  return found;
}

// --- bypass --------------------------------------------------------------------------------

std::optional<std::uint32_t> ipv4(std::string_view text) {
  in_addr address{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

// Both strings must already be in lower case, and the rule must not be empty, since front() is
// called on it; For() sees to both.
bool bypassed(const std::string& rule, const std::string& host) {
  if (rule == "*") return true;
  if (const auto slash = rule.find('/'); slash != std::string::npos) {
    const std::optional<std::uint32_t> network = ipv4(rule.substr(0, slash));
    const std::optional<std::uint32_t> address = ipv4(host);
    const std::optional<std::uint16_t> bits = portNumber(rule.substr(slash + 1));
    if (!network || !address || !bits || *bits > 32) return false;
    // Shifting a 32-bit value by 32 is undefined in C++, so a full-length prefix gets its mask
    // directly.
    const std::uint32_t mask = *bits == 32 ? 0xffffffffu : ~(0xffffffffu >> *bits);
    return (*network & mask) == (*address & mask);
  }
  std::string_view domain(rule);
  // "*.lan" becomes ".lan", and such a rule covers "a.lan" but not "lan" itself, since the host
  // must be longer than the rule.
  if (domain.substr(0, 2) == "*.") domain.remove_prefix(1);
  if (domain.front() == '.') {
    return host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
  }
  if (host == domain) return true;
  // A rule without a leading dot covers the domain and the names under it. The character before
  // the match must be a dot, so "lan" covers "a.lan" but not "wlan".
  return host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
}

}  // namespace
}  // namespace sysproxy

// Reads the real environment through the same `where` interface the helpers use, so they never
// call getenv themselves. Values are copied, as getenv's pointer may not survive a later change of
// the environment.
SystemProxy::Where SystemProxy::Where::ThisProcess() {
  Where where;
  if (const char* home = std::getenv("HOME")) where.home = home;
  where.variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  return where;
}

// One source supplies everything: servers and bypass rules of different sources are not mixed.
// When none has a server, the result is a default SystemProxy.
SystemProxy SystemProxy::Read(const Where& where) {
  if (std::optional<SystemProxy> gnome = sysproxy::fromGnome(where)) return *gnome;
  if (std::optional<SystemProxy> kde = sysproxy::fromKde(where)) return *kde;
  if (std::optional<SystemProxy> variables = sysproxy::fromVariables(where)) return *variables;
  return {};
}

// A scheme other than https, compared without regard to case, uses the http server.
SystemProxy::Server SystemProxy::For(std::string_view scheme, std::string_view host) const {
  const Server& server = sysproxy::lowered(scheme) == "https" ? https : http;
  if (server.empty()) return {};
  std::string name = sysproxy::lowered(host);
  // A URL writes an IPv6 host as "[::1]" while a rule says "::1", so the brackets are removed
  // before comparing.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  for (const std::string& rule : bypass)
    if (!rule.empty() && sysproxy::bypassed(rule, name)) return {};
  return server;
}

}  // namespace pf
