/*
 * Lets code that has only a key reach the delegate behind a proxy. The table belongs to the
 * current runtime, so a key is found only under the runtime it was registered in.
 */
#include "app/core/Controllers/OZProxyRegistry.h"

#include <map>
#include <memory>

#include "app/core/Controllers/OZProxy.h"
#include "foundation/CPHelpers2.0/CPProcess.h"
#include "pf/Runtime.h"
#include "pf/Weak.h"

namespace Refloom {

namespace {

struct Proxies {
  std::map<std::string, pf::Weak<OZProxy>> byKey;
};

Proxies& proxies() {
  return pf::Runtime::current().obtain<Proxies>([] { return std::make_shared<Proxies>(); });
}

std::string freshKey() {
  CPUUID uuid{};
  char text[40] = {};
  if (!cpprocess_uuid(&uuid) || !cpprocess_uuid_to_string(uuid, text, sizeof text)) return {};
  return text;
}

}  // namespace

pf::Object* OZProxyRegistry::proxyForKey(const pf::String& key) {
  const auto text = key.utf8();
  if (!text || text->empty()) return nullptr;
  Proxies& all = proxies();
  auto it = all.byKey.find(*text);
  if (it == all.byKey.end()) return nullptr;
  OZProxy* proxy = it->second.get();
  // The proxy died without being unregistered; its stale entry is dropped on this first lookup.
  if (!proxy) {
    all.byKey.erase(it);
    return nullptr;
  }
  return proxy->delegate();
}

void OZProxyRegistry::registerProxy(OZProxy& proxy) {
  // A proxy that still has no key after this, because no UUID could be made, is not listed.
  if (proxy.key().empty()) proxy.setKey(freshKey());
  if (!proxy.key().empty()) proxies().byKey[proxy.key()] = pf::Weak<OZProxy>(&proxy);
}

void OZProxyRegistry::unregisterProxy(OZProxy& proxy) {
  Proxies& all = proxies();
  auto it = all.byKey.find(proxy.key());
  // A later proxy may have taken over the key; its entry must stay.
  if (it != all.byKey.end() && it->second.get() == &proxy) all.byKey.erase(it);
}

}  // namespace Refloom
