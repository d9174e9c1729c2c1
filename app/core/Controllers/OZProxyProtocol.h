#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Object;
}
namespace Refloom {
class IWindowCallback;
}

namespace Refloom {

// A view that stands for its window towards the engine: the reference list (type 1) and
// the groups pane (type 4) of a library window.
class OZProxyProtocol {
 public:
  virtual ~OZProxyProtocol() = default;
  virtual std::int32_t getType() = 0;
  // Whether the view's library has that id (and, when a path is given, that path); false
  // on any engine failure.
  virtual bool matchID_andPath(const std::string& databaseId,
                               const std::optional<std::string>& path) = 0;
  // A new window callback in `callback` (one reference, releasing what it held).
  virtual bool getCallback(IWindowCallback** callback) = 0;
};

// A document whose views stand for it towards the engine.
class OZProxyDocumentProtocol {
 public:
  virtual ~OZProxyDocumentProtocol() = default;
  // The reference list's view, then the groups view; views that do not take part are
  // simply absent.
  virtual std::vector<pf::Object*> getOZViews() = 0;
};

// What a proxy's delegate makes for the engine: a callback that finds the window again
// by the proxy's key on every call (count 0).
class OZProxyDelegate {
 public:
  virtual ~OZProxyDelegate() = default;
  virtual IWindowCallback* createCallback(const std::string& key) = 0;
};

}  // namespace Refloom
