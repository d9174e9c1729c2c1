#pragma once

#include <string>

#include "pf/Object.h"
#include "pf/Weak.h"

namespace Refloom {

class IWindowCallback;

// Stands for a window's view under a key that outlives the view: code that must not hold
// the window (the engine's window callbacks) keeps the key and asks the registry for the
// view each time.
class OZProxy : public pf::Object {
 public:
  explicit OZProxy(pf::Object* delegate = nullptr);
  ~OZProxy() override;

  const std::string& key() const { return m_key; }
  void setKey(std::string key) { m_key = std::move(key); }
  pf::Object* delegate() const { return m_delegate.get(); }
  void setDelegate(pf::Object* delegate) { m_delegate = delegate; }

  // Asks the delegate (an OZProxyDelegate) for a callback made with this proxy's key and
  // stores it, with a reference, in `callback`, releasing what it held. False when there
  // is no key, no delegate or no callback.
  bool getCallback(IWindowCallback** callback);

 private:
  std::string m_key;
  pf::Weak<pf::Object> m_delegate;
};

}  // namespace Refloom
