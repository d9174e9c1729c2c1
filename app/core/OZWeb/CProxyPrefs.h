#pragma once

#include "app/core/OZWeb/CSitePrefs.h"

// The stored credentials of the HTTP proxy: "Proxy Address", "Proxy User" and
// "Proxy Credentials" (off by default) in the web-services section, the
// password in the keychain under the proxy's address and user name. Unlike a
// site, a proxy never falls back on the sync account.
class CProxyPrefs : public CSitePrefs {
 public:
  CProxyPrefs();
};
