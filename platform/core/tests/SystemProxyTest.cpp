// The desktop's HTTP proxy as the web clients read it: GNOME's settings first, then KDE's,
// then the variables, each from fixture files standing for a user's configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "pf/SystemProxy.h"
#include "pf/test/TempDir.h"

namespace {

using ProxySource = pf::SystemProxy::Source;
using ProxyServer = pf::SystemProxy::Server;

const std::filesystem::path kProxyData = std::filesystem::path(REFLOOM_TEST_DATA_DIR) / "proxy";

bool GnomeSchemaInstalled() {
  return std::filesystem::exists("/usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml");
}

struct ProxyCase {
  const char* name;
  const char* gnome;  // a key file of the fixtures, or null: GNOME's defaults ("none")
  const char* kde;    // the fixture folder holding kioslaverc, or null: none
  std::map<std::string, std::string> variables;
  ProxySource source;
  ProxyServer http;
  ProxyServer https;
};

pf::SystemProxy ReadProxyCase(const ProxyCase& c, const pf::test::TempDir& home) {
  pf::SystemProxy::Where where;
  where.home = home.path();
  // GNOME's defaults, without the desktop's own store.
  where.gnomeKeyfile = c.gnome ? kProxyData / c.gnome : home.path() / "no-settings.keyfile";
  std::map<std::string, std::string> variables = c.variables;
  if (c.kde) variables["XDG_CONFIG_HOME"] = (kProxyData / c.kde).string();
  where.variable = [variables](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  return pf::SystemProxy::Read(where);
}

TEST(SystemProxy, GnomeThenKdeThenTheVariables) {
  if (!GnomeSchemaInstalled()) GTEST_SKIP() << "GNOME's proxy schema is not installed";
  const std::map<std::string, std::string> variables = {
      {"http_proxy", "http://env-web.example:3000"},
      {"https_proxy", "http://mooring:secret@env-tls.example:3001/"}};
  const ProxyServer gnomeWeb{"gnome-web.example", 3128};
  const ProxyServer gnomeTls{"gnome-tls.example", 3129};
  const ProxyServer kdeWeb{"kde-web.example", 8080};
  const ProxyServer kdeTls{"kde-tls.example", 8443};
  const ProxyServer envWeb{"env-web.example", 3000};
  const ProxyServer envTls{"env-tls.example", 3001};
  const ProxyCase cases[] = {
      {"GNOME manual wins over KDE and the variables", "gnome-manual.keyfile", "kde-manual",
       variables, ProxySource::Gnome, gnomeWeb, gnomeTls},
      {"GNOME's one proxy for all protocols",
       "gnome-same-proxy.keyfile",
       nullptr,
       {},
       ProxySource::Gnome,
       {"gnome-web.example", 8000},
       {"gnome-web.example", 8000}},
      {"GNOME off: KDE's manual proxy", "gnome-none.keyfile", "kde-manual", variables,
       ProxySource::Kde, kdeWeb, kdeTls},
      {"GNOME's script is not run: KDE's proxy", "gnome-auto.keyfile", "kde-manual", variables,
       ProxySource::Kde, kdeWeb, kdeTls},
      {"KDE's space before the port, no https proxy",
       nullptr,
       "kde-spaced",
       {},
       ProxySource::Kde,
       {"kde-web.example", 3130},
       {}},
      {"KDE says use the variables", nullptr, "kde-variables", variables, ProxySource::Environment,
       envWeb, envTls},
      {"KDE off: the variables", nullptr, "kde-none", variables, ProxySource::Environment, envWeb,
       envTls},
      {"no desktop proxy: the variables", nullptr, nullptr, variables, ProxySource::Environment,
       envWeb, envTls},
      {"only http_proxy serves https too",
       nullptr,
       nullptr,
       {{"http_proxy", "env-web.example:3000"}},
       ProxySource::Environment,
       envWeb,
       envWeb},
      {"capital HTTP_PROXY is a request's header, not a setting",
       nullptr,
       nullptr,
       {{"HTTP_PROXY", "http://env-web.example:3000"}},
       ProxySource::None,
       {},
       {}},
      {"a SOCKS proxy is no HTTP proxy",
       nullptr,
       nullptr,
       {{"https_proxy", "socks5://env-tls.example:1080"}},
       ProxySource::None,
       {},
       {}},
      {"nothing anywhere", nullptr, nullptr, {}, ProxySource::None, {}, {}},
  };
  pf::test::TempDir home;
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const pf::SystemProxy proxy = ReadProxyCase(c, home);
    EXPECT_EQ(proxy.source, c.source);
    EXPECT_EQ(proxy.http, c.http) << proxy.http.host << ":" << proxy.http.port;
    EXPECT_EQ(proxy.https, c.https) << proxy.https.host << ":" << proxy.https.port;
  }
}

TEST(SystemProxy, KioslavercIsFoundInTheHomesConfigFolder) {
  pf::test::TempDir home;
  std::filesystem::create_directories(home.path() / ".config");
  std::filesystem::copy_file(kProxyData / "kde-manual" / "kioslaverc",
                             home.path() / ".config" / "kioslaverc");
  pf::SystemProxy::Where where;
  where.home = home.path();
  where.gnomeKeyfile = home.path() / "no-settings.keyfile";
  const pf::SystemProxy proxy = pf::SystemProxy::Read(where);
  EXPECT_EQ(proxy.source, ProxySource::Kde);
  EXPECT_EQ(proxy.https, (ProxyServer{"kde-tls.example", 8443}));
}

TEST(SystemProxy, TheBypassListsSendTheirHostsDirect) {
  if (!GnomeSchemaInstalled()) GTEST_SKIP() << "GNOME's proxy schema is not installed";
  pf::test::TempDir home;
  const pf::SystemProxy gnome =
      ReadProxyCase({"", "gnome-manual.keyfile", nullptr, {}, ProxySource::Gnome, {}, {}}, home);
  const pf::SystemProxy kde =
      ReadProxyCase({"", nullptr, "kde-manual", {}, ProxySource::Kde, {}, {}}, home);
  const pf::SystemProxy variables = ReadProxyCase(
      {"",
       nullptr,
       nullptr,
       {{"https_proxy", "env-tls.example:3001"}, {"no_proxy", "Reef.example, 10.1.0.0/16"}},
       ProxySource::Environment,
       {},
       {}},
      home);
  struct ProxyRoute {
    const pf::SystemProxy* proxy;
    const char* scheme;
    const char* host;
    ProxyServer expected;
  };
  const ProxyRoute routes[] = {
      {&gnome, "https", "online.tide.example", {"gnome-tls.example", 3129}},
      {&gnome, "http", "online.tide.example", {"gnome-web.example", 3128}},
      {&gnome, "https", "LOCALHOST", {}},
      {&gnome, "https", "127.4.5.6", {}},
      {&gnome, "https", "128.0.0.1", {"gnome-tls.example", 3129}},
      {&gnome, "https", "docs.harbour.example", {}},
      {&gnome, "https", "harbour.example.net", {"gnome-tls.example", 3129}},
      {&gnome, "https", "intranet", {}},
      {&kde, "https", "pier.lagoon.example", {}},
      {&kde, "https", "lagoon.example", {"kde-tls.example", 8443}},
      {&variables, "https", "reef.example", {}},
      {&variables, "https", "api.reef.example", {}},
      {&variables, "https", "coralreef.example", {"env-tls.example", 3001}},
      {&variables, "https", "10.1.200.3", {}},
      {&variables, "https", "10.2.0.1", {"env-tls.example", 3001}},
  };
  for (const ProxyRoute& r : routes) {
    SCOPED_TRACE(std::string(r.scheme) + "://" + r.host);
    EXPECT_EQ(r.proxy->For(r.scheme, r.host), r.expected);
  }
}

}  // namespace
