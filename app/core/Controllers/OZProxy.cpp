/*
 * A key and a weakly held delegate together yield window callbacks on request.
 */
#include "app/core/Controllers/OZProxy.h"

#include "Refloom/IWindowCallback.h"
#include "app/core/Controllers/OZProxyProtocol.h"

namespace Refloom {

OZProxy::OZProxy(pf::Object* delegate) : m_delegate(delegate) {}

OZProxy::~OZProxy() = default;

bool OZProxy::getCallback(IWindowCallback** callback) {
  if (!callback || m_key.empty()) return false;
  auto* maker = dynamic_cast<OZProxyDelegate*>(m_delegate.get());
  if (!maker) return false;
  IWindowCallback* made = maker->createCallback(m_key);
  if (!made) return false;
  // This is the caller's reference, taken before the old one goes in case both are the same
  // object.
  made->AddRef();
  if (*callback) (*callback)->Release();
  *callback = made;
  return true;
}

}  // namespace Refloom
