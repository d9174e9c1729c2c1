#pragma once

#include <string>

#include "pf/Object.h"
#include "pf/String.h"

namespace Refloom {

class OZProxy;

// The proxies of the current runtime by key. The registry keeps them weakly: a proxy
// that went with its window is simply not found.
class OZProxyRegistry {
 public:
  // The delegate of the proxy registered under the key; null when there is none or it
  // is gone.
  static pf::Object* proxyForKey(const pf::String& key);
  // Gives a proxy without a key a fresh UUID key, and keeps it under its key.
  static void registerProxy(OZProxy& proxy);
  static void unregisterProxy(OZProxy& proxy);
};

}  // namespace Refloom
