// The system proxy as the environment gives it.

#include "app/core/OZWeb/SystemProxySettings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/tests/CSitePrefsTestSupport.h"

TEST(SystemProxySettings, ProxyVariableForms) {
  struct Case {
    const char* https;
    const char* http;
    const char* noProxy;
    bool enabled;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false, "", 0},
      {"", "", nullptr, false, "", 0},
      {"http://proxy.test:3128", nullptr, nullptr, true, "proxy.test", 3128},
      {"http://proxy.test:3128/", nullptr, nullptr, true, "proxy.test", 3128},
      {"proxy.test:8080", nullptr, nullptr, true, "proxy.test", 8080},
      {"https://secure-proxy.test", nullptr, nullptr, true, "secure-proxy.test", 1080},
      {"http://user:pa55@proxy.test:3128", nullptr, nullptr, true, "proxy.test", 3128},
      {"http://[::1]:3128", nullptr, nullptr, true, "::1", 3128},
      {nullptr, "http://fallback.test:81", nullptr, true, "fallback.test", 81},
      {"http://first.test:1", "http://second.test:2", nullptr, true, "first.test", 1},
      {"http://proxy.test:3128", nullptr, "*", false, "", 0},
      {"http://proxy.test:3128", nullptr, "localhost,.internal", true, "proxy.test", 3128},
      {"socks5://proxy.test:1080", nullptr, nullptr, false, "", 0},
      {"http://proxy.test:0", nullptr, nullptr, false, "", 0},
      {"http://proxy.test:65536", nullptr, nullptr, false, "", 0},
      {"http://proxy.test:80x", nullptr, nullptr, false, "", 0},
      {"http://proxy.test:", nullptr, nullptr, false, "", 0},
      {"http://:3128", nullptr, nullptr, false, "", 0},
      {"http://bad host:3128", nullptr, nullptr, false, "", 0},
      {"http://[::1", nullptr, nullptr, false, "", 0},
  };
  for (const Case& c : cases) {
    const SystemProxySettings s = SystemProxySettings::Parse(c.https, c.http, c.noProxy);
    const std::string label = std::string(c.https ? c.https : "(null)") + " | " +
                              (c.http ? c.http : "(null)") + " | " +
                              (c.noProxy ? c.noProxy : "(null)");
    EXPECT_EQ(s.enabled, c.enabled) << label;
    EXPECT_EQ(s.host, c.host) << label;
    EXPECT_EQ(s.port, c.port) << label;
  }
}

TEST(SystemProxySettings, ReadsTheEnvironment) {
  site_test::ScopedEnv env;
  site_test::clearProxyEnvironment(env);
  EXPECT_FALSE(SystemProxySettings::FromEnvironment().enabled);
  env.set("HTTPS_PROXY", "http://upper.test:3129");
  EXPECT_EQ(SystemProxySettings::FromEnvironment().host, "upper.test");
  env.set("https_proxy", "http://lower.test:3130");
  EXPECT_EQ(SystemProxySettings::FromEnvironment().host, "lower.test");
  env.set("NO_PROXY", "*");
  EXPECT_FALSE(SystemProxySettings::FromEnvironment().enabled);
}
